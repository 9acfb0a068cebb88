// uninstqz: takes the QZ add-on out of the game directory that is current.
// No arguments, no configuration; the terminal is the whole interface.

#include <cstdio>

#include "console/console.h"
#include "console/terminal_device.h"
#include "uninstall/program.h"

int main() {
  char reason[256];
  TerminalDevice* terminal = TerminalDevice::Open(reason, sizeof reason);
  if (terminal == nullptr) {
    // Nothing has been touched yet: no file, no terminal state.
    std::fprintf(stderr, "uninstqz: %s\n", reason);
    return 1;
  }
  PrepareConsole(terminal);
  RunProgram();
  EndProcess(0);
}
