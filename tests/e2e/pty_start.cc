// The shared scenarios' program at a POSIX terminal: the uninstaller as
// built, asking the terminal for all it uses.

#include "pty_driver.h"

namespace e2e {

std::unique_ptr<ScenarioDriver> StartScenario(const gamedir::Layout& layout) {
  return DriveInTerminal(StartSession(layout), TerminalInput::AsAsked);
}

}  // namespace e2e
