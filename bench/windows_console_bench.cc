// Benchmark of the program in a Windows console, as far as wine lets it be
// measured: start-up to first frame of uninstqz.exe in a console of the
// bench's own, and, with the program's course run in this process on the
// console device (driven by a thread that types at the console), the CPU
// it takes while the question waits and the cells it writes to the console
// per highlight move. Each beside a reference measured in the same run.
// Wine is not Windows: these say how the program uses the console, not how
// Windows' own console would time it.
//
// Prints the rows of scripts/bench's table (tab-separated) and notes.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console_window.h"
#include "gamedir.h"
#include "report.h"
#include "support/scratch_dir.h"
#include "terminal/windows_console_device.h"
#include "uninstall/program.h"

namespace {

constexpr const char* kExitMode = "--exit";
constexpr int kStarts = 15;
constexpr int kMoves = 40;
constexpr int kIdleSeconds = 10;
constexpr double kIdleGoalPercent = 0.5;

// The question's items, and the colours that tell the highlighted one.
constexpr int kItemColumn = 38;
constexpr int kYesRow = 11;
constexpr int kNoRow = 12;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSecondsOf(HANDLE process) {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return -1;
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

std::filesystem::path SelfPath() {
  wchar_t self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  return length == 0 || length > MAX_PATH ? std::filesystem::path() : std::filesystem::path(std::wstring(self, length));
}

struct Bench {
  ScratchDir tmp{ScratchDir::Enter::No};
  std::filesystem::path game;
  std::filesystem::path program;
  std::filesystem::path self;
};

// The first frame: the green start screen is up.
bool FirstFrame(const e2e::ConsoleWindow& w) { return w.ShownCellAt(1, 1).bg == Colour::Green; }

// Start-up to first frame of uninstqz.exe, beside start-up to exit of a
// program that does nothing (this one with kExitMode).
bool MeasureStart(const Bench& bench) {
  std::vector<double> program;
  std::vector<double> reference;
  for (int i = 0; i < kStarts; ++i) {
    std::string error;
    e2e::ConsoleLaunch launch;
    launch.program = bench.program;
    launch.workingDirectory = bench.game;
    const double start = NowMs();
    auto window = e2e::ConsoleWindow::Launch(launch, &error);
    if (window == nullptr) {
      std::fprintf(stderr, "cannot start %ls: %s\n", bench.program.c_str(), error.c_str());
      return false;
    }
    for (;;) {
      window->Refresh();
      if (FirstFrame(*window)) break;
      if (!window->Running() || NowMs() - start > e2e::kWaitLimit.count()) {
        std::fprintf(stderr, "no first frame:\n%s", window->Dump().c_str());
        return false;
      }
      ::Sleep(1);
    }
    program.push_back(NowMs() - start);
    window.reset();

    e2e::ConsoleLaunch nothing;
    nothing.program = bench.self;
    nothing.arguments = {L"--exit"};
    const double startNothing = NowMs();
    auto idle = e2e::ConsoleWindow::Launch(nothing, &error);
    if (idle == nullptr || !idle->WaitForExit()) return false;
    reference.push_back(NowMs() - startNothing);
  }
  PrintRow("Windows console (wine): start-up to first frame, median of " + std::to_string(kStarts),
           Fixed(Median(program), 1) + " ms", Fixed(Median(reference), 1) + " ms (an empty program, start to exit)",
           "-", "info");
  return true;
}

// Driven from a thread of its own while the program's course runs on the
// main thread: waits at the question, measures, moves the highlight and
// ends the question with Esc.
struct Driver {
  e2e::ConsoleWindow* window = nullptr;
  bool ok = false;
  double idlePercent = 0;
  double pollPercent = 0;
  long long cellsWritten = 0;
  long long cellsChanged = 0;

  bool Highlighted(int row) {
    return window->WaitFor([row](const e2e::ConsoleWindow& w) {
      const int other = row == kYesRow ? kNoRow : kYesRow;
      return w.ShownCellAt(kItemColumn, row).bg == Colour::Black &&
             w.ShownCellAt(kItemColumn, other).bg == Colour::LightGrey;
    });
  }

  std::vector<CHAR_INFO> Cells() {
    window->Refresh();
    std::vector<CHAR_INFO> cells;
    for (int r = 1; r <= window->ShownRows(); ++r) {
      for (int c = 1; c <= window->ShownColumns(); ++c) {
        CHAR_INFO cell{};
        cell.Char.UnicodeChar = static_cast<WCHAR>(window->ShownCellAt(c, r).ch);
        cell.Attributes = window->AttributeAt(c, r);
        cells.push_back(cell);
      }
    }
    return cells;
  }

  void Run() {
    if (!window->WaitFor([](const e2e::ConsoleWindow& w) { return e2e::QuestionScreen(1).Differences(w).empty(); })) {
      std::fprintf(stderr, "the question never came up:\n%s", window->Dump().c_str());
      window->SendKey(e2e::ConsoleKey::Escape);
      return;
    }
    // The process's CPU while only the question waits; this thread sleeps.
    const double before = CpuSecondsOf(GetCurrentProcess());
    ::Sleep(kIdleSeconds * 1000);
    idlePercent = (CpuSecondsOf(GetCurrentProcess()) - before) * 100 / kIdleSeconds;

    const long long written = WindowsConsoleDevice::CellsWritten();
    int row = kYesRow;
    for (int i = 0; i < kMoves; ++i) {
      const std::vector<CHAR_INFO> shown = Cells();
      window->SendKey(e2e::ConsoleKey::Down);
      row = row == kYesRow ? kNoRow : kYesRow;
      if (!Highlighted(row)) {
        std::fprintf(stderr, "a highlight move did not show:\n%s", window->Dump().c_str());
        window->SendKey(e2e::ConsoleKey::Escape);
        return;
      }
      const std::vector<CHAR_INFO> now = Cells();
      for (std::size_t at = 0; at < now.size() && at < shown.size(); ++at) {
        if (now[at].Char.UnicodeChar != shown[at].Char.UnicodeChar || now[at].Attributes != shown[at].Attributes) {
          ++cellsChanged;
        }
      }
    }
    // The last move's writes are done once it shows; a moment more lets the
    // count settle.
    ::Sleep(100);
    cellsWritten = WindowsConsoleDevice::CellsWritten() - written;
    window->SendKey(e2e::ConsoleKey::Escape);

    // The reference: polling the console without waiting, for one second.
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    const double pollStart = CpuSecondsOf(GetCurrentProcess());
    const DWORD until = GetTickCount() + 1000;
    INPUT_RECORD record{};
    DWORD seen = 0;
    while (GetTickCount() < until) PeekConsoleInputW(input, &record, 1, &seen);
    pollPercent = (CpuSecondsOf(GetCurrentProcess()) - pollStart) * 100;
    CloseHandle(input);
    ok = true;
  }
};

// The program's course on the console device in this process, answered
// with Esc once the driver has measured.
bool MeasureInProcess(const Bench& bench) {
  std::string error;
  auto window = e2e::ConsoleWindow::Prepare(80, 25, &error);
  if (window == nullptr || !SetCurrentDirectoryW(bench.game.c_str())) {
    std::fprintf(stderr, "cannot prepare the console or the game directory: %s\n", error.c_str());
    return false;
  }
  char reason[128];
  WindowsConsoleDevice* device = WindowsConsoleDevice::Open(reason, sizeof reason);
  if (device == nullptr) {
    std::fprintf(stderr, "%s\n", reason);
    return false;
  }
  PrepareConsole(device);
  Driver driver;
  driver.window = window.get();
  std::thread thread([&driver] { driver.Run(); });
  RunProgram();
  FlushScreen();
  device->Restore();
  thread.join();
  if (!driver.ok) return false;
  PrintRow("Windows console (wine): idle CPU at the question, " + std::to_string(kIdleSeconds) + " s",
           Fixed(driver.idlePercent, 1) + " %", Fixed(driver.pollPercent, 1) + " % (poll, no wait)",
           "<= " + Fixed(kIdleGoalPercent, 1) + " %", Verdict(driver.idlePercent <= kIdleGoalPercent));
  const double written = static_cast<double>(driver.cellsWritten) / kMoves;
  const double changed = static_cast<double>(driver.cellsChanged) / kMoves;
  PrintRow("Windows console (wine): cells written per highlight move, " + std::to_string(kMoves) + " moves",
           Fixed(written, 1), Fixed(changed, 1) + " (cells that changed)", "= cells that changed",
           Verdict(driver.cellsWritten == driver.cellsChanged));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kExitMode) == 0) return 0;
  Bench bench;
  bench.self = SelfPath();
  bench.program = (bench.self.parent_path() / UQ_PROGRAM_FROM_BENCH).lexically_normal();
  bench.game = bench.tmp.Path() / "game";
  std::string error;
  if (bench.self.empty() || !gamedir::Make(bench.game, {}, &error)) {
    std::fprintf(stderr, "cannot make a game directory: %s\n", error.c_str());
    return 1;
  }
  bool ok = MeasureStart(bench);
  ok = ok && MeasureInProcess(bench);
  Note(
      "Windows console (wine): measured under wine, which is not Windows: wine's own console, with no "
      "window (its null graphics driver); Windows' console host and Windows Terminal were not available. "
      "Start-up is wine's process start; idle CPU and cells are the program's course on the console device "
      "in the bench's own process, typed at from a thread of the bench, CPU as wine counts it");
  if (!ok) std::fprintf(stderr, "a measurement could not be taken\n");
  return ok ? 0 : 1;
}
