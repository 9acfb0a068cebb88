// uninstqz: takes the QZ add-on out of the game directory that is current.
// No configuration; the terminal (on Windows, the console) is the whole
// interface. The only arguments are the requests for help and for the
// version, answered before the terminal or any file is touched.

#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "uninstall/program.h"

#ifdef _WIN32
#include "terminal/windows_console_device.h"
using PlatformDevice = WindowsConsoleDevice;
#else
#include "terminal/terminal_device.h"
using PlatformDevice = TerminalDevice;
#endif

namespace {

constexpr char Usage[] =
    "Usage: uninstqz [--help | --version]\n"
    "Run with no argument in a DOOM2 game directory, uninstqz asks whether to\n"
    "uninstall the QZ add-on; on Yes it writes the bytes the add-on replaced\n"
    "back into DOOM2.EXE and erases the add-on's files.\n"
    "  -h, --help   show this and end\n"
    "  --version    show the version and end\n";
constexpr char Version[] = "uninstqz 2.00\n";

// Nothing was done: no terminal, or the help could not be written.
constexpr int NotRunStatus = 1;
// EX_USAGE of <sysexits.h>, which Windows lacks: apart from every status a
// run can end with, so a script tells a refused argument from a stop.
constexpr int BadArgumentStatus = 64;

// A failed write to standard output is no success.
int Say(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : NotRunStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view first = argv[1];
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version";
    if (argc == 2 && help) return Say(Usage);
    if (argc == 2 && version) return Say(Version);
    const char* unexpected = help || version ? argv[2] : argv[1];
    std::fprintf(stderr, "uninstqz: unexpected argument: %s\n%s", unexpected, Usage);
    return BadArgumentStatus;
  }

  char reason[256];
  PlatformDevice* device = PlatformDevice::Open(reason, sizeof reason);
  if (device == nullptr) {
    // Nothing has been touched yet: no file, no terminal state.
    std::fprintf(stderr, "uninstqz: %s\n", reason);
    return NotRunStatus;
  }
  PrepareConsole(device);
  RunProgram();
  EndProcess(0);
}
