/*
 * Settles two input switches, mouse reports and byte 10 as Enter, purely from the variables passed
 * in; the process wrapper only reads the environment for that choice.
 */
#include "terminal/terminal_kind.h"

#include <cstdlib>
#include <string_view>

namespace {

bool Set(const char* variable) { return variable != nullptr && *variable != '\0'; }

}  // namespace

TerminalInput ChooseTerminalInput(const TerminalEnvironment& environment) {
  TerminalInput input;
  input.mouse = !(Set(environment.sty) && !Set(environment.tmux));
  const std::string_view term = environment.term != nullptr ? environment.term : "";
  input.lineFeedIsEnter = term.substr(0, 9) == "alacritty" || Set(environment.alacrittyWindowId) ||
                          Set(environment.alacrittySocket) || Set(environment.alacrittyLog);
  return input;
}

TerminalInput InputOfThisProcess() {
  // Filled by position with six pointers of one type, so the order must follow the struct's
  // members; a swap would still compile.
  return ChooseTerminalInput(TerminalEnvironment{std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"),
                                                 std::getenv("ALACRITTY_WINDOW_ID"),
                                                 std::getenv("ALACRITTY_SOCKET"), std::getenv("ALACRITTY_LOG")});
}
