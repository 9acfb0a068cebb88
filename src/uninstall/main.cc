// uninstqz: takes the QZ add-on out of a game directory, the current one
// or the one named. No configuration; the terminal (on Windows, the
// console) is the whole interface. Beside the directory, the only
// arguments are the requests for help, for the version and for a look at
// what Yes would do, answered before the terminal is touched.

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "console/console.h"
#include "uninstall/check.h"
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
    "Usage: uninstqz [--check] [DIR]\n"
#ifdef _WIN32
    "       uninstqz /? | --help | --version\n"
#else
    "       uninstqz --help | --version\n"
#endif
    "Run in a DOOM2 game directory, or with one named, uninstqz asks whether to\n"
    "uninstall the QZ add-on; on Yes it writes the bytes the add-on replaced\n"
    "back into DOOM2.EXE and erases the add-on's files.\n"
    "  --check      say what Yes would do, change nothing, and end with the\n"
    "               status a Yes run would end with\n"
#ifdef _WIN32
    "  /?, -h, --help  show this and end\n"
#else
    "  -h, --help   show this and end\n"
#endif
    "  --version    show the version and end\n"
#ifdef _WIN32
    "The exit status is in %ERRORLEVEL% (cmd) or $LASTEXITCODE (PowerShell);\n"
    "README.txt beside the program says what each value means.\n"
#endif
    ;
constexpr char Version[] = "uninstqz 2.00\n";

// Nothing was done: no terminal, or the help could not be written.
constexpr int NotRunStatus = 1;
// EX_USAGE of <sysexits.h>, which Windows lacks: apart from every status a
// run can end with, so a script tells a refused argument from a stop.
constexpr int BadArgumentStatus = 64;
// The directory named is not there or not one: DOS's "path not found".
constexpr int PathNotFoundStatus = 3;
constexpr int AccessDeniedStatus = 5;

// A failed write to standard output is no success: status ends with it,
// or NotRunStatus.
int Written(int status) { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : NotRunStatus; }

int Say(const char* text) {
  std::fputs(text, stdout);
  return Written(0);
}

int Refuse(const char* argument) {
  std::fprintf(stderr, "uninstqz: unexpected argument: %s\n%s", argument, Usage);
  return BadArgumentStatus;
}

// Makes `dir` the current directory, or says why not; returns 0 or the
// status to end with.
int EnterDirectory(const char* dir) {
  std::error_code ec;
  const bool isDirectory = std::filesystem::is_directory(dir, ec);
  if (!isDirectory) {
    std::fprintf(stderr, "uninstqz: %s: %s\n", dir, ec ? "no such directory" : "not a directory");
    return PathNotFoundStatus;
  }
  std::filesystem::current_path(dir, ec);
  if (ec) {
    std::fprintf(stderr, "uninstqz: %s: cannot enter it: %s\n", dir, ec.message().c_str());
    return ec == std::errc::permission_denied ? AccessDeniedStatus : PathNotFoundStatus;
  }
  return 0;
}

// "/?" is Windows' own way to ask a program for help.
bool IsHelp(std::string_view argument) {
#ifdef _WIN32
  if (argument == "/?") return true;
#endif
  return argument == "--help" || argument == "-h";
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool alone = argc == 2;
    if (IsHelp(argument)) {
      if (!alone) return Refuse(argv[i == 1 ? 2 : 1]);
      return Say(Usage);
    }
    if (argument == "--version") {
      if (!alone) return Refuse(argv[i == 1 ? 2 : 1]);
      return Say(Version);
    }
    if (argument == "--check" && !check) {
      check = true;
    } else if (!argument.empty() && argument[0] != '-' && dir == nullptr) {
      dir = argv[i];
    } else {
      return Refuse(argv[i]);
    }
  }
  if (dir != nullptr) {
    if (const int status = EnterDirectory(dir)) return status;
  }
  if (check) {
    return Written(CheckUninstall(stdout));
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
