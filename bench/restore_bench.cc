// Times the restore of the game executable from one undo patch file: a
// 1 MiB executable and patches of 10^3, 10^5 and 10^6 records at random
// places, with an empty patch as the baseline.
//
// Each size runs in a freshly executed child process, so the peak resident
// memory that the child's rusage reports belongs to that size alone. The
// child applies the patch several times and reports the median.

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "uninstall/undo_patch.h"

namespace {

constexpr std::uint32_t kExeBytes = 1024 * 1024;
constexpr int kRepeats = 7;

bool WriteFixture(const std::string& dir, long records) {
  std::mt19937 random(12345);
  {
    std::ofstream exe(dir + "/DOOM2.EXE", std::ios::binary | std::ios::trunc);
    std::vector<char> bytes(kExeBytes);
    for (char& byte : bytes) byte = static_cast<char>(random());
    exe.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!exe) return false;
  }
  std::ofstream patch(dir + "/superu.qz", std::ios::binary | std::ios::trunc);
  std::uniform_int_distribution<std::uint32_t> place(1, kExeBytes);
  char record[5];
  for (long i = 0; i < records; ++i) {
    const std::uint32_t position = place(random);
    for (int b = 0; b < 4; ++b) record[b] = static_cast<char>(position >> (8 * b));
    record[4] = static_cast<char>(random());
    patch.write(record, sizeof record);
  }
  return static_cast<bool>(patch);
}

// In the child: applies the patch kRepeats times, prints the median seconds.
int RunChild(const char* dir) {
  if (chdir(dir) != 0) return 1;
  std::vector<double> seconds;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ApplyUndoPatch("superu.qz");
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.9f\n", seconds[seconds.size() / 2]);
  return 0;
}

bool Measure(const char* self, const std::string& dir, double* seconds, long* peakKiB) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execl(self, self, "--child", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  char text[64] = {};
  std::size_t used = 0;
  for (ssize_t n; used + 1 < sizeof text && (n = read(ends[0], text + used, sizeof text - 1 - used)) > 0;) {
    used += static_cast<std::size_t>(n);
  }
  close(ends[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  *seconds = std::strtod(text, nullptr);
  *peakKiB = usage.ru_maxrss;  // KiB on Linux
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2]);

  char pattern[] = "/tmp/uqbenchXXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const char* self = "/proc/self/exe";
  if (access(self, X_OK) != 0) self = argv[0];

  std::printf("restore of a %u-byte DOOM2.EXE, median of %d runs\n", kExeBytes, kRepeats);
  std::printf("%10s %12s %16s %14s\n", "records", "seconds", "records/s", "peak RSS KiB");
  int result = 0;
  for (const long records : {0L, 1000L, 100000L, 1000000L}) {
    double seconds = 0;
    long peak = 0;
    if (!WriteFixture(dir, records) || !Measure(self, dir, &seconds, &peak)) {
      std::fprintf(stderr, "measuring %ld records failed\n", records);
      result = 1;
      break;
    }
    if (records == 0) {
      std::printf("%10ld %12.6f %16s %14ld\n", records, seconds, "-", peak);
    } else {
      std::printf("%10ld %12.6f %16.0f %14ld\n", records, seconds, records / seconds, peak);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}
