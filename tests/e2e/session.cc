/*
 * Puts the program into a fresh game directory under a pseudo-terminal, then judges the screen,
 * the terminal and the files. A Session carries the state between the steps: making it fills in
 * the directory and its layout, launching adds the terminal, and the file check reads both
 * directory and layout again. Setting up reports its own test failure and hands back null or
 * false, while the checks return an assertion result that names the first thing found wrong.
 */
#include "session.h"

#include "expected_screen.h"
#include "game_outcome.h"

namespace e2e {

const char* ProgramPath() { return UQ_PROGRAM_PATH; }

std::unique_ptr<Session> MakeSession(const gamedir::Layout& layout) {
  auto session = std::make_unique<Session>();
  session->game = session->tmp.Path() / "game";
  // Kept because FilesAre later compares the directory with the layout it was made from.
  session->layout = layout;
  std::string error;
  if (!gamedir::Make(session->game, layout, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return session;
}

std::unique_ptr<Session> StartSession(const gamedir::Layout& layout, int columns, int rows,
                                      const std::vector<std::string>& environment, const char* shellCommand,
                                      const std::vector<std::string>& arguments) {
  auto session = MakeSession(layout);
  // The null test must come first, since LaunchSession dereferences the session. The two functions
  // also take their parameters in different orders: the arguments come last here but second there.
  if (session == nullptr || !LaunchSession(session.get(), arguments, columns, rows, environment, shellCommand)) {
    return nullptr;
  }
  return session;
}

bool LaunchSession(Session* session, const std::vector<std::string>& arguments, int columns, int rows,
                   const std::vector<std::string>& environment, const char* shellCommand) {
  std::string error;
  LaunchOptions options;
  options.program = ProgramPath();
  options.arguments = arguments;
  if (shellCommand != nullptr) {
    options.program = "/bin/bash";
    // bash takes the first word after the command string as $0 and the rest as $1 on, so arguments
    // {"a"} give -c, the command, the path, a. The program runs only if the command itself starts
    // "$0".
    options.arguments = {"-c", shellCommand, ProgramPath()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  }
  options.workingDirectory = session->game.string();
  options.columns = columns;
  options.rows = rows;
  options.environment = environment;
  session->terminal = PtyTerminal::Launch(options, &error);
  if (session->terminal == nullptr) {
    ADD_FAILURE() << error;
    return false;
  }
  return true;
}

::testing::AssertionResult FilesAre(const Session& session, gamedir::Outcome outcome) {
  return GameDirectoryIs(session.game, session.layout, outcome);
}

::testing::AssertionResult TerminalGivenBack(const PtyTerminal& terminal) {
  termios now{};
  if (!terminal.TermiosNow(&now)) return ::testing::AssertionFailure() << "cannot read the terminal settings";
  const std::string changed = TermiosDifferences(terminal.TermiosAtStart(), now);
  if (!changed.empty()) return ::testing::AssertionFailure() << "terminal settings not restored:\n" << changed;
  if (terminal.Mouse() != MouseTracking::Off) return ::testing::AssertionFailure() << "mouse reporting left on";
  if (terminal.PrivateModeOn(1004)) return ::testing::AssertionFailure() << "focus reporting left on";
  if (terminal.PrivateModeOn(2004)) return ::testing::AssertionFailure() << "bracketed paste left on";
  if (!terminal.CursorVisible()) return ::testing::AssertionFailure() << "cursor left hidden";
  if (terminal.AltScreen()) return ::testing::AssertionFailure() << "left on the alternate screen";
  // The cursor's shape and the keypad's mode, which the screen model does
  // not keep: the last word on each must give them back.
  const std::string& output = terminal.Output();
  // Searches back for the last request, then forward from it for a reset. Set, reset passes;
  // reset, set fails; output that never set it passes.
  const std::size_t underline = output.rfind("\033[3 q");
  if (underline != std::string::npos && output.find("\033[0 q", underline) == std::string::npos) {
    return ::testing::AssertionFailure() << "the underline cursor left on";
  }
  const std::size_t keypad = output.rfind("\033=");
  if (keypad != std::string::npos && output.find("\033>", keypad) == std::string::npos) {
    return ::testing::AssertionFailure() << "application keypad mode left on";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClearedInOwnColours(PtyTerminal& terminal, int scrolled) {
  // With no time allowed for waiting, the caller must first have seen the program end.
  const ::testing::AssertionResult black = ShowsScreen(terminal, EndScreen(), std::chrono::milliseconds(0));
  if (!black) return black;
  for (int r = 1; r <= terminal.Rows(); ++r) {
    for (int c = 1; c <= terminal.Columns(); ++c) {
      const Cell cell = terminal.CellAt(c, r);
      // A cell painted black explicitly passes the comparison above, so what was sent is checked
      // too; one colour other than the default is enough to fail.
      if (cell.fgSent.kind != SentColour::Kind::Default || cell.bgSent.kind != SentColour::Kind::Default) {
        return ::testing::AssertionFailure() << "(" << c << "," << r << ") left in colours of the program's";
      }
    }
  }
  if (terminal.CursorColumn() != 1 || terminal.CursorRow() != 1) {
    return ::testing::AssertionFailure() << "cursor at (" << terminal.CursorColumn() << "," << terminal.CursorRow()
                                         << "), not (1,1)";
  }
  if (terminal.ScrolledRows() != scrolled) {
    // Gives the difference from the allowance: 3 rows scrolled with 2 allowed reads as 1, and
    // fewer than allowed reads as negative.
    return ::testing::AssertionFailure() << terminal.ScrolledRows() - scrolled << " rows scrolled";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitsAtQuestion(PtyTerminal& terminal) {
  const ::testing::AssertionResult shown = ShowsScreen(terminal, QuestionScreen(1));
  if (!shown) return shown;
  // A program that drew the question and then quit would still match the screen, so that it runs
  // is checked separately, and after the wait.
  if (!terminal.Running()) return ::testing::AssertionFailure() << "the program ended at the question";
  if (terminal.ScrolledRows() != 0) {
    return ::testing::AssertionFailure() << terminal.ScrolledRows() << " rows scrolled off the screen";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
