#pragma once
// The Windows release's uninstqz.exe under wine in a pseudo-terminal, as a
// Linux user runs it: wine's console reads the keys from the terminal and
// passes the program's drawing on to it. The program is the one named by
// UQ_WINDOWS_PROGRAM, run by the wine-run script named by UQ_WINE_RUN
// (scripts/test sets both, once the Windows release is unpacked).

#include <memory>
#include <string>
#include <vector>

#include "session.h"

namespace e2e {

enum class StartedBy { Wine, Cmd };

// nullptr, with a test failure, when the program cannot be started. Cmd:
// by `cmd /c`, as a batch file or a shortcut starts it.
// environment: "NAME=value" entries on top of the harness's terminal.
std::unique_ptr<Session> StartWineSession(const gamedir::Layout& layout = {}, StartedBy by = StartedBy::Wine,
                                          const std::vector<std::string>& environment = {});

}  // namespace e2e
