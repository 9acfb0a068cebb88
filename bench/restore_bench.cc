// Times the restore as a run does it: the patch phase of RunUninstall (the
// seven undo patch files applied in list order to a 1 MiB DOOM2.EXE), the
// flush after it and the erase phase, at 70, 10^3, 10^4 and 10^5 records in
// all, split over the seven files, at random places.
//
// Every repetition works on fresh copies of the files, warm (just written,
// in the page cache) and cold (written through, then dropped from the page
// cache with POSIX_FADV_DONTNEED). Beside it, in the same run and on the
// same copies, two others do the same restore:
//   - the floor: DOOM2.EXE and each undo file read once whole, the records
//     applied in memory and DOOM2.EXE written back with one write; the
//     least any restore can do;
//   - one pwrite per record: each undo file read once whole and each
//     record's byte written with a pwrite of its own, nothing else; the
//     program's own course (a seek and a write per record) minus a call.
//
// Each size runs in a freshly executed child process, so that the peak
// resident memory its rusage reports belongs to that size alone.
//
// Output: one line per size and cache state,
//   records state patch_ms floor_ms pwrite_ms flush_ms erase_ms peak_KiB resident_pct
// (medians of kRepeats; resident_pct: DOOM2.EXE's pages still cached when a
// cold phase starts), then lines starting "note: ".

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/dos_files.h"
#include "report.h"
#include "support/scratch_dir.h"
#include "uninstall/undo_patch.h"
#include "uninstall/uninstall_run.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kExeBytes = 1024 * 1024;
constexpr int kRepeats = 7;
constexpr long kSizes[] = {70, 1000, 10000, 100000};
constexpr int kRecordBytes = 5;

// Fixed buffers, so that the children's memory does not follow the size.
unsigned char CopyBuffer[64 * 1024];
unsigned char UndoBytes[2 * 1024 * 1024];
unsigned char ExeBytes[kExeBytes];

bool WriteBytes(const fs::path& path, const void* data, std::size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  return close(fd) == 0 && ok;
}

// The master copy of a game directory for one size.
bool WriteFixture(const fs::path& dir, long records) {
  fs::create_directories(dir);
  std::mt19937 random(12345);
  std::vector<unsigned char> exe(kExeBytes);
  for (unsigned char& byte : exe) byte = static_cast<unsigned char>(random());
  if (!WriteBytes(dir / "DOOM2.EXE", exe.data(), exe.size())) return false;
  for (const char* name : UninstallList) {
    if (!WriteBytes(dir / name, "add-on", 6)) return false;
  }
  std::uniform_int_distribution<std::uint32_t> place(1, kExeBytes);
  const long files = static_cast<long>(std::size(UndoPatchList));
  for (long k = 0; k < files; ++k) {
    const long count = records / files + (k < records % files ? 1 : 0);
    std::vector<unsigned char> patch;
    for (long i = 0; i < count; ++i) {
      const std::uint32_t position = place(random);
      for (int b = 0; b < 4; ++b) patch.push_back(static_cast<unsigned char>(position >> (8 * b)));
      patch.push_back(static_cast<unsigned char>(random()));
    }
    if (!WriteBytes(dir / UndoPatchList[k], patch.data(), patch.size())) return false;
  }
  return true;
}

bool CopyFile(const fs::path& from, const fs::path& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  for (ssize_t n; ok && (n = read(in, CopyBuffer, sizeof CopyBuffer)) != 0;) {
    ok = n > 0 && write(out, CopyBuffer, static_cast<std::size_t>(n)) == n;
  }
  close(in);
  return out >= 0 && close(out) == 0 && ok;
}

// Written through, then dropped from the page cache. Systems without
// posix_fadvise (macOS) keep it cached: the cold figures are then warm ones,
// which the resident share shows.
bool DropFromCache(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
#if defined(POSIX_FADV_DONTNEED)
  const bool ok = fsync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
#else
  const bool ok = fsync(fd) == 0;
#endif
  close(fd);
  return ok;
}

// The share of the file's pages in the page cache, in per cent.
double ResidentPercent(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  void* map = mmap(nullptr, kExeBytes, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return -1;
  const long page = sysconf(_SC_PAGESIZE);
  static unsigned char resident[kExeBytes / 512];
  const std::size_t pages = (kExeBytes + page - 1) / page;
  double percent = -1;
  if (mincore(map, kExeBytes, resident) == 0) {
    std::size_t in = 0;
    for (std::size_t i = 0; i < pages; ++i) in += resident[i] & 1;
    percent = 100.0 * static_cast<double>(in) / static_cast<double>(pages);
  }
  munmap(map, kExeBytes);
  return percent;
}

// A fresh copy of the master in run/, made current; cold drops it from the
// page cache. Returns false when it cannot be made.
bool FreshCopy(const fs::path& master, const fs::path& run, bool cold, double* resident) {
  if (chdir(master.parent_path().c_str()) != 0) return false;
  std::error_code error;
  fs::remove_all(run, error);
  fs::create_directories(run);
  for (const auto& entry : fs::directory_iterator(master)) {
    const fs::path to = run / entry.path().filename();
    if (!CopyFile(entry.path(), to)) return false;
    if (cold && !DropFromCache(to)) return false;
  }
  *resident = ResidentPercent(run / "DOOM2.EXE");
  return chdir(run.c_str()) == 0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The run's phases on the current directory, each timed.
bool RunPhases(double* patch, double* flush, double* erase) {
  DosFile lock;
  if (DosLock(GameExecutable, &lock) != 0) return false;
  auto start = std::chrono::steady_clock::now();
  for (const char* name : UndoPatchList) ApplyUndoPatch(name);
  *patch = Seconds(start);
  start = std::chrono::steady_clock::now();
  const bool flushed = DosFlush(lock) == 0;
  *flush = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (const char* name : UninstallList) RemoveFile(name);
  *erase = Seconds(start);
  return DosUnlock(&lock) == 0 && flushed;
}

// Each undo file of the current directory read once whole, in list order,
// and each of its records handed to `apply`. False when one cannot be read.
template <typename Apply>
bool ForEachUndoRecord(Apply apply) {
  for (const char* name : UndoPatchList) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, UndoBytes, sizeof UndoBytes);
    close(fd);
    if (n < 0) return false;
    for (ssize_t r = 0; r + kRecordBytes <= n; r += kRecordBytes) apply(DecodeUndoPatchRecord(UndoBytes + r));
  }
  return true;
}

// Each undo file's bytes read once, each record's byte written once with a
// pwrite of its own.
bool RunOnePwritePerRecord(double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  const int exe = open(GameExecutable, O_RDWR | O_CLOEXEC);
  if (exe < 0) return false;
  bool written = true;
  bool ok = ForEachUndoRecord([&](const UndoPatchRecord& record) {
    if (record.position > 0) written &= pwrite(exe, &record.value, 1, record.position - 1) == 1;
  });
  ok = ok && written;
  ok &= close(exe) == 0;
  *seconds = Seconds(start);
  return ok;
}

// The least any restore can do: DOOM2.EXE and each undo file read once,
// the records applied in memory, DOOM2.EXE written once. The records of
// the benchmark's files all fall inside DOOM2.EXE.
bool RunFloor(double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  const int exe = open(GameExecutable, O_RDWR | O_CLOEXEC);
  if (exe < 0) return false;
  const ssize_t size = read(exe, ExeBytes, sizeof ExeBytes);
  bool ok = size == static_cast<ssize_t>(kExeBytes);
  ok = ForEachUndoRecord([&](const UndoPatchRecord& record) {
    if (record.position > 0 && record.position <= size) ExeBytes[record.position - 1] = record.value;
  }) && ok;
  ok = ok && pwrite(exe, ExeBytes, static_cast<std::size_t>(size), 0) == size;
  ok &= close(exe) == 0;
  *seconds = Seconds(start);
  return ok;
}

// In the child: every repetition warm, then cold, for one mode ("run",
// "floor" or "pwrite"); prints one line per state with the medians in ms.
int RunChild(const char* mode, const char* masterDir) {
  const fs::path master = masterDir;
  const fs::path run = master.parent_path() / "run";
  const bool floor = std::strcmp(mode, "floor") == 0;
  const bool pwrites = std::strcmp(mode, "pwrite") == 0;
  for (const bool cold : {false, true}) {
    std::vector<double> patch, flush, erase, resident;
    for (int i = 0; i < kRepeats; ++i) {
      double p = 0, f = 0, e = 0, r = 0;
      if (!FreshCopy(master, run, cold, &r)) return 2;
      const bool done = floor ? RunFloor(&p) : pwrites ? RunOnePwritePerRecord(&p) : RunPhases(&p, &f, &e);
      if (!done) return 3;
      patch.push_back(p * 1e3);
      flush.push_back(f * 1e3);
      erase.push_back(e * 1e3);
      resident.push_back(r);
    }
    std::printf("%s %.4f %.4f %.4f %.1f\n", cold ? "cold" : "warm", Median(patch), Median(flush), Median(erase),
                *std::max_element(resident.begin(), resident.end()));
  }
  if (chdir(master.parent_path().c_str()) != 0) return 4;
  std::error_code error;
  fs::remove_all(run, error);
  return 0;
}

struct StateFigures {
  double patch = 0, flush = 0, erase = 0, resident = 0;
};

bool Measure(const char* self, const char* mode, const fs::path& master, StateFigures (&states)[2],
             long* peakKiB) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execl(self, self, "--child", mode, master.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  char text[512] = {};
  std::size_t used = 0;
  for (ssize_t n; used + 1 < sizeof text && (n = read(ends[0], text + used, sizeof text - 1 - used)) > 0;) {
    used += static_cast<std::size_t>(n);
  }
  close(ends[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s child failed (status %d)\n", mode, status);
    return false;
  }
  char warm[8], cold[8];
  StateFigures& w = states[0];
  StateFigures& c = states[1];
  if (std::sscanf(text, "%7s %lf %lf %lf %lf %7s %lf %lf %lf %lf", warm, &w.patch, &w.flush, &w.erase,
                  &w.resident, cold, &c.patch, &c.flush, &c.erase, &c.resident) != 10) {
    return false;
  }
  *peakKiB = usage.ru_maxrss;  // KiB on Linux
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argv[3]);

  // Beside the benchmark, not in /tmp: a tmpfs there would have no cold
  // state at all.
  std::error_code error;
#if defined(__linux__)
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) self = fs::absolute(argv[0]);
#else
  fs::path self = fs::absolute(argv[0]);
#endif
  const ScratchDir scratch(ScratchDir::Enter::No, self.parent_path());
  const fs::path& work = scratch.Path();

  std::printf("%8s %5s %10s %10s %10s %10s %10s %9s %9s\n", "records", "state", "patch_ms", "floor_ms",
              "pwrite_ms", "flush_ms", "erase_ms", "peak_KiB", "resident");
  int result = 0;
  double coldResident = 0;
  for (const long records : kSizes) {
    const fs::path master = work / "master";
    fs::remove_all(master, error);
    StateFigures run[2], floor[2], pwrites[2];
    long peak = 0, otherPeak = 0;
    if (!WriteFixture(master, records) || !Measure(self.c_str(), "run", master, run, &peak) ||
        !Measure(self.c_str(), "floor", master, floor, &otherPeak) ||
        !Measure(self.c_str(), "pwrite", master, pwrites, &otherPeak)) {
      std::fprintf(stderr, "measuring %ld records failed\n", records);
      result = 1;
      break;
    }
    for (int s = 0; s < 2; ++s) {
      std::printf("%8ld %5s %10.3f %10.3f %10.3f %10.3f %10.3f %9ld %8.1f%%\n", records, s == 0 ? "warm" : "cold",
                  run[s].patch, floor[s].patch, pwrites[s].patch, run[s].flush, run[s].erase, peak, run[s].resident);
    }
    coldResident = std::max(coldResident, run[1].resident);
  }
  std::printf("note: restore: 1 MiB DOOM2.EXE, records at random places over the seven undo files, fresh copies, "
              "median of %d; cold: at most %.0f%% of DOOM2.EXE cached after POSIX_FADV_DONTNEED\n",
              kRepeats, coldResident);
  return result;
}
