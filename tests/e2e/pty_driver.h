#pragma once
// The shared scenarios' driver for a program running in a pseudo-terminal
// (pty_driver.cc), whichever program that is.

#include <memory>

#include "scenario_driver.h"
#include "session.h"

namespace e2e {

enum class TerminalInput {
  // The program asks the terminal for the mouse, focus reports and
  // bracketed paste, and gets them.
  AsAsked,
  // Only keys reach the program: nothing is asked of the terminal, as under
  // wine, whose console reads the terminal for it.
  KeysOnly,
};

// nullptr when session is.
std::unique_ptr<ScenarioDriver> DriveInTerminal(std::unique_ptr<Session> session, TerminalInput input);

}  // namespace e2e
