// Times a Yes run's name lookups in a crowded game directory: the whole
// RunUninstall (patch and erase phases) with 10^3, 10^4 and 10^5 files of
// others beside the game's, the add-on's names in lower case (found as
// spelled) and in capitals (found by reading the directory), beside one
// read of the whole directory timed in the same directory.
//
// Output: one row per size and case (see report.h), then "note:" lines.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedir.h"
#include "report.h"
#include "support/scratch_dir.h"
#include "uninstall/uninstall_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepeats = 5;
constexpr long kOthers[] = {1000, 10000, 100000};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

std::string Upper(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

// The game and the add-on's files as installed, in the current directory.
bool Install(bool upperCase) {
  if (!Write("DOOM2.EXE", gamedir::PatchedGame())) return false;
  for (const std::string& name : gamedir::AddOnFiles()) {
    if (!Write(upperCase ? Upper(name) : name, gamedir::FileContent(name))) return false;
  }
  return true;
}

double OneDirectoryRead() {
  const auto start = std::chrono::steady_clock::now();
  DIR* dir = opendir(".");
  long entries = 0;
  if (dir != nullptr) {
    while (readdir(dir) != nullptr) ++entries;
    closedir(dir);
  }
  const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
  return entries > 0 ? ms : -1;
}

}  // namespace

int main() {
  for (const long others : kOthers) {
    ScratchDir dir;
    for (long i = 0; i < others; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "other%06ld.dat", i);
      if (!Write(name, {})) {
        std::fprintf(stderr, "cannot write %s\n", name);
        return 1;
      }
    }
    std::vector<double> reads;
    for (int r = 0; r < kRepeats; ++r) reads.push_back(OneDirectoryRead());
    const double read = Median(reads);
    for (const bool upperCase : {false, true}) {
      std::vector<double> runs;
      for (int r = 0; r < kRepeats; ++r) {
        if (!Install(upperCase)) {
          std::fprintf(stderr, "cannot install the game\n");
          return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        RunUninstall();
        runs.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
      }
      const double run = Median(runs);
      const std::string size = others == 1000 ? "10^3" : others == 10000 ? "10^4" : "10^5";
      // Capitals cost one read of the directory, and nothing per name.
      const bool judged = upperCase && others == 100000;
      PrintRow(std::string("Yes run's lookups, ") + size + " other files, " +
                   (upperCase ? "names in capitals" : "names in lower case"),
               Fixed(run, 1) + " ms", Fixed(read, 1) + " ms (one directory read)",
               judged ? "<= 3 x one read + 20 ms" : "-", judged ? Verdict(run <= 3 * read + 20) : "info");
    }
  }
  Note("lookups: the whole RunUninstall on a 128 KiB DOOM2.EXE, medians of 5, warm; a name not found as "
       "spelled reads the directory once per run (the index is kept while the run holds its lock)");
  return 0;
}
