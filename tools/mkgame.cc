// mkgame: makes a throwaway game directory with the add-on installed, to
// try the uninstaller on, and checks afterwards what the uninstaller did.
//
//   mkgame [--upper] [--read-only NAME]... [--without-game] DIR
//   mkgame check [--expect uninstalled|untouched] DIR

#include <cstdio>
#include <cstring>
#include <string>

#include "gamedir.h"

namespace {

// Returns 2, so a parser can end with "return Usage()" and a bad command line stays distinct from
// the 1 given for a failed run.
int Usage() {
  std::fprintf(stderr,
               "usage: mkgame [--upper] [--read-only NAME]... [--without-game] DIR\n"
               "       mkgame check [--expect uninstalled|untouched] DIR\n"
               "\n"
               "The first form makes DIR (new or empty) with a sample DOOM2.EXE carrying\n"
               "the add-on's bytes, the add-on's 27 files and two files of the game's own;\n"
               "the original executable is kept beside DIR as DIR.original.exe.\n"
               "  --upper          name the add-on's files in capitals\n"
               "  --read-only NAME make the add-on's file NAME read-only (repeatable)\n"
               "  --without-game   leave DOOM2.EXE out\n"
               "\n"
               "check tells what became of DIR; its status is 0 when DIR is either cleanly\n"
               "uninstalled or untouched (or, with --expect, in that one state), else 1.\n");
  return 2;
}

// Reads arguments from index 1, since this form has no command word, and gathers them into a
// Layout before Make touches the disk.
int MakeCommand(int argc, char** argv) {
  gamedir::Layout layout;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--upper") == 0) {
      layout.upperCaseNames = true;
    } else if (std::strcmp(argv[i], "--without-game") == 0) {
      layout.withoutGame = true;
    } else if (std::strcmp(argv[i], "--read-only") == 0 && i + 1 < argc) {
      // The name is taken with ++i so that the loop does not go on to read it as DIR. When
      // --read-only is the last argument the i + 1 < argc test fails, and its leading dash sends
      // it on to Usage.
      layout.readOnly.emplace_back(argv[++i]);
    } else if (argv[i][0] != '-' && dir == nullptr) {
      dir = argv[i];
    } else {
      return Usage();
    }
  }
  if (dir == nullptr) return Usage();
  std::string error;
  if (!gamedir::Make(dir, layout, &error)) {
    std::fprintf(stderr, "mkgame: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int CheckCommand(int argc, char** argv) {
  const char* dir = nullptr;
  const char* expect = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
      expect = argv[++i];
    } else if (argv[i][0] != '-' && dir == nullptr) {
      dir = argv[i];
    } else {
      return Usage();
    }
  }
  if (dir == nullptr) return Usage();
  // Tested before the directory is read, because the comparison at the end takes every word other
  // than "uninstalled" to mean "untouched".
  if (expect != nullptr && std::strcmp(expect, "uninstalled") != 0 && std::strcmp(expect, "untouched") != 0) {
    return Usage();
  }
  gamedir::Layout layout;
  std::string error;
  // Check needs the recorded layout to know which files were made read-only and so had to stay.
  if (!gamedir::ReadLayout(dir, &layout, &error)) {
    std::fprintf(stderr, "mkgame: %s\n", error.c_str());
    return 1;
  }
  const gamedir::Report report = gamedir::Check(dir, layout);
  // Printed ahead of the verdict tests, so a broken directory gets its report too.
  for (const std::string& line : report.Lines(layout)) std::printf("%s\n", line.c_str());
  if (report.outcome == gamedir::Outcome::Broken) return 1;
  if (expect == nullptr) return 0;
  const bool wanted = std::strcmp(expect, "uninstalled") == 0 ? report.outcome == gamedir::Outcome::Uninstalled
                                                                : report.outcome == gamedir::Outcome::Untouched;
  return wanted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is tested, so a directory named check must be given in another form,
  // such as ./check, to be made.
  if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return CheckCommand(argc, argv);
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    // The 2 is dropped here: help that was asked for ends with 0.
    Usage();
    return 0;
  }
  return MakeCommand(argc, argv);
}
