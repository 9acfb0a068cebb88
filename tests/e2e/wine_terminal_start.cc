// The shared scenarios' program under wine in a terminal (wine_terminal.h),
// where only keys reach it.

#include <cstdlib>

#include "pty_driver.h"
#include "wine_terminal.h"

namespace e2e {

std::unique_ptr<Session> StartWineSession(const gamedir::Layout& layout, StartedBy by,
                                          const std::vector<std::string>& environment) {
  if (std::getenv("UQ_WINDOWS_PROGRAM") == nullptr || std::getenv("UQ_WINE_RUN") == nullptr) {
    ADD_FAILURE() << "UQ_WINDOWS_PROGRAM and UQ_WINE_RUN name no Windows program and no way to run it";
    return nullptr;
  }
  // cmd takes the program by its Windows name: wine's drive Z: is /.
  const char* command = by == StartedBy::Wine
                            ? R"(exec "$UQ_WINE_RUN" --terminal "$UQ_WINDOWS_PROGRAM")"
                            : R"sh(exec "$UQ_WINE_RUN" --terminal cmd /c "Z:$(tr / '\\' <<<"$UQ_WINDOWS_PROGRAM")")sh";
  return StartSession(layout, 80, 25, environment, command);
}

std::unique_ptr<ScenarioDriver> StartScenario(const gamedir::Layout& layout) {
  return DriveInTerminal(StartWineSession(layout), TerminalInput::KeysOnly);
}

}  // namespace e2e
