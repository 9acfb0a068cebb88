// Measures the uninstaller as a person at a terminal meets it: the real
// binary in a pseudo-terminal, read back through libvterm. Each figure is
// taken side by side, in the same run and the same way, with a reference
// that shows what the harness and the machine cost on their own.
//
// Prints one tab-separated row per figure (what, figure, reference, goal,
// verdict) and "note:" lines with what lies behind a figure; scripts/bench
// sets them out as a table together with the restore benchmark.
//
// The references are this same executable, started as a child in a mode of
// its own (see main), and the peers: `dialog --yesno` and `whiptail
// --yesno` asking the same question in the same pseudo-terminal, under the
// same TERM and COLORTERM as the program's figure beside them. The goals
// are stated against the peers' figures of the same run.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/pc_colours.h"
#include "gamedir.h"
#include "pty_terminal.h"
#include "report.h"
#include "support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using e2e::PtyTerminal;

constexpr auto kIdleTime = std::chrono::seconds(10);
constexpr int kLatencyRounds = 200;
constexpr int kStartRuns = 30;
// Output counts as complete once none has come for this long.
constexpr auto kQuiet = milliseconds(150);

// Bytes are counted for a fixed number of moves in each colour form; the
// references' moves end when their output stops.
constexpr int kByteMoves = 40;
constexpr auto kReferenceQuiet = milliseconds(60);

constexpr int kWideColumns = 300;
constexpr int kWideRows = 100;

// What the idle CPU may exceed the idler peer's by: the noise of counting
// in clock ticks.
constexpr double kIdleNoisePercent = 0.5;
// A Yes run shows four screens (the start screen, the question, the
// progress and the completion notice) where a peer shows its one box.
constexpr int kYesRunScreens = 4;
// Until the question waits, the program shows its boxes growing in two
// steps of 400 ms each, as the PC did; the peers have no such steps.
constexpr double kGrowthStepsMs = 2 * 400;
constexpr int kWaitRuns = 10;

// The question's items; their colours tell the highlighted one.
constexpr int kItemColumn = 38;
constexpr int kYesRow = 11;
constexpr int kNoRow = 12;

constexpr const char* kPollMode = "--poll-without-waiting";
constexpr const char* kEchoMode = "--echo-highlight";

// --- The reference programs, run as children of this executable.

// Idle reference: the busiest a waiting loop can be.
[[noreturn]] void PollWithoutWaiting() {
  if (write(STDOUT_FILENO, ".", 1) < 0) _exit(1);
  pollfd in{STDIN_FILENO, POLLIN, 0};
  for (;;) poll(&in, 1, 0);
}

bool PaintHighlight(int row) {
  const int other = row == kYesRow ? kNoRow : kYesRow;
  const std::string column = ";" + std::to_string(kItemColumn) + "H";
  const std::string bytes = "\x1b[" + std::to_string(row) + column + "\x1b[40m \x1b[" + std::to_string(other) +
                            column + "\x1b[47m ";
  return write(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Latency reference: the least a program can do to answer Up and Down by
// moving the highlight, so what remains is the pty and libvterm.
int EchoHighlight() {
  termios raw{};
  if (tcgetattr(STDIN_FILENO, &raw) != 0) return 1;
  cfmakeraw(&raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;
  int row = kYesRow;
  if (!PaintHighlight(row)) return 1;
  char buffer[64];
  for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
    for (const char* b = buffer; b < buffer + n; ++b) {
      if (*b == 'A') row = kYesRow;  // the final bytes of Up and Down
      if (*b == 'B') row = kNoRow;
    }
    if (!PaintHighlight(row)) return 1;
  }
  return 0;
}

// --- Reading the screen.

bool Highlighted(const PtyTerminal& t, int row) {
  const int other = row == kYesRow ? kNoRow : kYesRow;
  return t.CellAt(kItemColumn, row).bg == Colour::Black && t.CellAt(kItemColumn, other).bg == Colour::LightGrey;
}

// The full question box at (15, 10), shadow included, with Yes highlighted.
bool QuestionWaits(const PtyTerminal& t) {
  return t.CellAt(15, 10).ch == U'╔' && t.CellAt(63, 13).ch == U'╝' && t.CellAt(65, 14).bg == Colour::Black &&
         t.CellAt(kItemColumn, kYesRow).ch == U'Y' && t.CellAt(kItemColumn, kNoRow).ch == U'N' &&
         Highlighted(t, kYesRow);
}

// The title bar complete on row 25, and green all round the edges above it.
bool StartScreenDrawn(const PtyTerminal& t) {
  if (t.CellAt(2, 25).ch != U'Q' || t.CellAt(79, 25).ch != U'Z') return false;
  for (int c = 1; c <= 80; ++c) {
    if (t.CellAt(c, 25).bg != Colour::Red || t.CellAt(c, 1).bg != Colour::Green || t.CellAt(c, 24).bg != Colour::Green) return false;
  }
  for (int r = 1; r <= 24; ++r) {
    if (t.CellAt(1, r).bg != Colour::Green || t.CellAt(80, r).bg != Colour::Green) return false;
  }
  return true;
}

bool CompletionShown(const PtyTerminal& t) { return t.Find("QZ had been uninstalled."); }

// Takes in output until none has come for quiet.
void DrainUntilQuiet(PtyTerminal& t, milliseconds quiet = kQuiet) {
  const auto limit = Clock::now() + e2e::kWaitLimit;
  std::size_t seen = t.Output().size();
  auto lastOutput = Clock::now();
  while (Clock::now() - lastOutput < quiet && Clock::now() < limit) {
    t.Pump(milliseconds(10));
    if (t.Output().size() != seen) {
      seen = t.Output().size();
      lastOutput = Clock::now();
    }
  }
}

// --- Processes.

// The terminal's conventions for each colour form.
struct Form {
  const char* name;
  std::vector<std::string> environment;
};
const Form kForms[] = {
    {"16 colours (TERM=vt220)", {"TERM=vt220"}},
    {"256 colours (TERM=xterm-256color)", {}},
    {"24-bit (COLORTERM=truecolor)", {"COLORTERM=truecolor"}},
};

std::unique_ptr<PtyTerminal> Launch(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::filesystem::path& dir = {},
                                    const std::vector<std::string>& environment = {}, int columns = 80,
                                    int rows = 25) {
  e2e::LaunchOptions options;
  options.program = program;
  options.arguments = arguments;
  options.workingDirectory = dir.string();
  options.environment = environment;
  options.columns = columns;
  options.rows = rows;
  std::string error;
  auto t = PtyTerminal::Launch(options, &error);
  if (t == nullptr) std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), error.c_str());
  return t;
}

// What a process has used, read from Linux's /proc; elsewhere nothing is
// read and the figures show as not measured (negative, or empty).
#if defined(__linux__)

// utime + stime so far, in seconds; negative when it cannot be read.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  // After the name come the fields from 3 (state) on; utime is 14, stime 15.
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  long long utime = 0;
  long long stime = 0;
  if (!(fields >> utime >> stime)) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Times the process was switched out, waiting or not: how often it woke.
long ContextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    long count = 0;
    if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &count) == 1 ||
        std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &count) == 1) {
      total += count;
    }
  }
  return total;
}

// Resident KiB of a running process by what is mapped: the file's name, or
// the kernel's name for the region ([heap], [stack]), or "anonymous".
std::map<std::string, long> ResidentByMapping(pid_t pid) {
  std::map<std::string, long> kib;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  std::string name = "anonymous";
  while (std::getline(in, line)) {
    long value = 0;
    if (std::sscanf(line.c_str(), "Rss: %ld kB", &value) == 1) {
      kib[name] += value;
      continue;
    }
    // A mapping's fields start "Name:", its header with the address range.
    const std::size_t firstSpace = line.find(' ');
    if (firstSpace == std::string::npos || firstSpace == 0 || line[firstSpace - 1] == ':') continue;
    std::istringstream header(line);
    std::string range, perms, offset, device, inode, path;
    header >> range >> perms >> offset >> device >> inode >> path;
    name = path.empty() ? "anonymous" : std::filesystem::path(path).filename().string();
  }
  return kib;
}

// The peak resident KiB so far (VmHWM); -1 when it cannot be read.
long PeakResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long kib = -1;
  while (std::getline(in, line) && std::sscanf(line.c_str(), "VmHWM: %ld kB", &kib) != 1) {
  }
  return kib;
}

#else

double CpuSeconds(pid_t) { return -1; }
long ContextSwitches(pid_t) { return -1; }
std::map<std::string, long> ResidentByMapping(pid_t) { return {}; }
long PeakResidentKiB(pid_t) { return -1; }

#endif

// Where the resident memory of the running program lies, largest first.
void NoteResidentParts(const PtyTerminal& program) {
  const std::map<std::string, long> parts = ResidentByMapping(program.Pid());
  std::vector<std::pair<long, std::string>> sorted;
  long total = 0;
  for (const auto& [name, kib] : parts) {
    sorted.emplace_back(kib, name);
    total += kib;
  }
  std::sort(sorted.rbegin(), sorted.rend());
  std::string text = "memory: peak so far " + std::to_string(PeakResidentKiB(program.Pid())) +
                     " KiB at the completion notice; resident then " + std::to_string(total) + " KiB, of it";
  for (const auto& [kib, name] : sorted) {
    if (kib > 0) text += " " + name + " " + std::to_string(kib);
  }
  Note(text);
}

// --- dialog and whiptail, asking the same question.

struct Reference {
  const char* name;
  std::vector<std::string> arguments;
};
const Reference kReferences[] = {
    {"/usr/bin/dialog", {"--yesno", "Are you sure you want to uninstall QZ ?", "7", "50"}},
    {"/usr/bin/whiptail", {"--yesno", "Are you sure you want to uninstall QZ ?", "8", "50"}},
};

std::string ShortName(const Reference& reference) { return std::filesystem::path(reference.name).filename(); }

bool ShowsPeerQuestion(const PtyTerminal& t) { return t.Find("Yes") && t.Find("No"); }

// Up and waiting, its output drained; nullptr when it never came.
std::unique_ptr<PtyTerminal> StartReference(const Reference& reference,
                                            const std::vector<std::string>& environment = {}, int columns = 80,
                                            int rows = 25) {
  auto t = Launch(reference.name, reference.arguments, {}, environment, columns, rows);
  if (t == nullptr || !t->WaitFor(ShowsPeerQuestion)) {
    std::fprintf(stderr, "%s never showed its question\n", reference.name);
    return nullptr;
  }
  DrainUntilQuiet(*t, kReferenceQuiet);
  return t;
}

// Tab moves the highlight between Yes and No in both.
double ReferenceMoveBytes(const Reference& reference, const std::vector<std::string>& environment) {
  auto t = StartReference(reference, environment);
  if (t == nullptr) return -1;
  const std::size_t before = t->Output().size();
  for (int move = 0; move < kByteMoves; ++move) {
    t->SendKey(e2e::Key::Tab);
    DrainUntilQuiet(*t, kReferenceQuiet);
  }
  return static_cast<double>(t->Output().size() - before) / kByteMoves;
}

long ReferenceYesRunBytes(const Reference& reference, const std::vector<std::string>& environment) {
  auto t = StartReference(reference, environment);
  if (t == nullptr) return -1;
  t->SendKey(e2e::Key::Enter);
  if (!t->WaitForExit() || t->Status().ShellStatus() != 0) return -1;
  return static_cast<long>(t->Output().size());
}

long ReferenceStartBytes(const Reference& reference, int columns, int rows) {
  auto t = StartReference(reference, {}, columns, rows);
  return t == nullptr ? -1 : static_cast<long>(t->Output().size());
}

// One figure of each peer, in kReferences' order; negative for one that
// failed.
struct PeerFigures {
  std::vector<double> values;
  std::string unit;
  int digits = 0;

  bool Complete() const {
    return !values.empty() && *std::min_element(values.begin(), values.end()) >= 0;
  }
  double Best() const { return *std::min_element(values.begin(), values.end()); }
  double Worst() const { return *std::max_element(values.begin(), values.end()); }
  // "dialog 12 B, whiptail 34 B"
  std::string Text() const {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text += ", ";
      text += ShortName(kReferences[i]) + " " + (values[i] < 0 ? std::string("failed") : Fixed(values[i], digits) + unit);
    }
    return text;
  }
};

template <typename Figure>
PeerFigures Peers(Figure figure, const std::string& unit, int digits = 0) {
  PeerFigures peers;
  peers.unit = unit;
  peers.digits = digits;
  for (const Reference& reference : kReferences) peers.values.push_back(static_cast<double>(figure(reference)));
  return peers;
}

// What a goal against the peers reads as in the table: its value, and
// what it was drawn from.
std::string Goal(double value, const std::string& unit, int digits, const std::string& from) {
  return "<= " + Fixed(value, digits) + unit + " (" + from + ")";
}

// --- The figures.

struct Bench {
  std::string program;
  std::string self;
  ScratchDir tmp{ScratchDir::Enter::No};
  int games = 0;

  // A fresh game directory with the add-on installed.
  std::filesystem::path MakeGame() {
    const std::filesystem::path dir = tmp.Path() / ("game-" + std::to_string(++games));
    std::string error;
    if (!gamedir::Make(dir, {}, &error)) {
      std::fprintf(stderr, "cannot make a game directory: %s\n", error.c_str());
      return {};
    }
    return dir;
  }

  std::unique_ptr<PtyTerminal> StartAtQuestion(const std::vector<std::string>& environment = {},
                                               int columns = 80, int rows = 25) {
    auto t = Launch(program, {}, MakeGame(), environment, columns, rows);
    if (t == nullptr) return nullptr;
    if (!t->WaitFor(QuestionWaits)) {
      std::fprintf(stderr, "the question never came up:\n%s", e2e::Dump(*t).c_str());
      return nullptr;
    }
    DrainUntilQuiet(*t);
    return t;
  }
};

bool MeasureIdle(PtyTerminal& program, const Bench& bench) {
  auto busy = Launch(bench.self, {kPollMode});
  if (busy == nullptr || !busy->WaitFor([](const PtyTerminal& t) { return !t.Output().empty(); })) return false;
  std::vector<std::unique_ptr<PtyTerminal>> references;
  for (const Reference& reference : kReferences) {
    references.push_back(StartReference(reference));
    if (references.back() == nullptr) return false;
  }
  std::vector<long> referenceSwitches;
  std::vector<double> referenceCpu;
  for (const auto& reference : references) {
    referenceSwitches.push_back(ContextSwitches(reference->Pid()));
    referenceCpu.push_back(CpuSeconds(reference->Pid()));
  }
  const double programBefore = CpuSeconds(program.Pid());
  const double busyBefore = CpuSeconds(busy->Pid());
  const long switchesBefore = ContextSwitches(program.Pid());
  const auto start = Clock::now();
  while (Clock::now() - start < kIdleTime) {
    program.Pump(milliseconds(100));
    for (const auto& reference : references) reference->Pump(milliseconds(0));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double programPercent = 100 * (CpuSeconds(program.Pid()) - programBefore) / elapsed;
  const double busyPercent = 100 * (CpuSeconds(busy->Pid()) - busyBefore) / elapsed;
  const long programSwitches = ContextSwitches(program.Pid()) - switchesBefore;
  if (programBefore < 0 || busyBefore < 0 || !program.Running()) return false;
  PeerFigures cpu{{}, " %", 1};
  PeerFigures wakes{{}, " /s", 1};
  for (std::size_t i = 0; i < references.size(); ++i) {
    const double seconds = CpuSeconds(references[i]->Pid());
    cpu.values.push_back(seconds < 0 || referenceCpu[i] < 0 ? -1 : 100 * (seconds - referenceCpu[i]) / elapsed);
    wakes.values.push_back((ContextSwitches(references[i]->Pid()) - referenceSwitches[i]) / elapsed);
  }
  if (!cpu.Complete() || !wakes.Complete()) return false;
  const double cpuGoal = cpu.Best() + kIdleNoisePercent;
  PrintRow("idle CPU at the question, 10 s", Fixed(programPercent, 1) + " %",
           cpu.Text() + "; " + Fixed(busyPercent, 1) + " % (poll, no wait)",
           Goal(cpuGoal, " %", 1, "idler peer + " + Fixed(kIdleNoisePercent, 1) + " %"),
           Verdict(programPercent <= cpuGoal));
  const double programWakes = programSwitches / elapsed;
  PrintRow("wake-ups a second at the question, 10 s", Fixed(programWakes, 1) + " /s", wakes.Text(),
           Goal(wakes.Best(), " /s", 1, "the fewer peer's"), Verdict(programWakes <= wakes.Best()));
  const double tickPercent = 100 / (static_cast<double>(sysconf(_SC_CLK_TCK)) * elapsed);
  Note("idle CPU: counted in clock ticks, one of them " + Fixed(tickPercent, 2) + " % of the time; the program woke " +
       std::to_string(programSwitches) + " times in the 10 s");
  return true;
}

struct MoveTimes {
  std::vector<double> ms;
  std::size_t bytes = 0;
};

// Alternates Down and Up; each round ends when the moved highlight shows.
bool TimeMoves(PtyTerminal& t, MoveTimes* times) {
  const std::size_t before = t.Output().size();
  for (int round = 0; round < kLatencyRounds; ++round) {
    const bool down = round % 2 == 0;
    const int row = down ? kNoRow : kYesRow;
    const auto start = Clock::now();
    t.SendKey(down ? e2e::Key::Down : e2e::Key::Up);
    if (!t.WaitFor([row](const PtyTerminal& s) { return Highlighted(s, row); })) return false;
    times->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  DrainUntilQuiet(t);
  times->bytes = t.Output().size() - before;
  return true;
}

// How a cell looks, whatever the colours a peer chose for its buttons.
struct Look {
  int fg, bg;
  bool reverse, bold;
  bool operator==(const Look& other) const {
    return fg == other.fg && bg == other.bg && reverse == other.reverse && bold == other.bold;
  }
};

Look LookAt(const PtyTerminal& t, int column, int row) {
  const e2e::Cell cell = t.CellAt(column, row);
  return {cell.fg, cell.bg, cell.reverse, cell.bold};
}

// A peer's key-to-screen latency: Tab moves its highlight between Yes and
// No, and a round ends when both buttons have changed their look (their
// second letters, which no hot-key colour marks). Negative on failure.
double PeerLatencyMs(const Reference& reference) {
  auto t = StartReference(reference);
  int yesColumn = 0, yesRow = 0, noColumn = 0, noRow = 0;
  if (t == nullptr || !t->Find("Yes", &yesColumn, &yesRow) || !t->Find("No", &noColumn, &noRow)) return -1;
  std::vector<double> ms;
  for (int round = 0; round < kLatencyRounds; ++round) {
    const Look yes = LookAt(*t, yesColumn + 1, yesRow);
    const Look no = LookAt(*t, noColumn + 1, noRow);
    const auto start = Clock::now();
    t->SendKey(e2e::Key::Tab);
    if (!t->WaitFor([&](const PtyTerminal& s) {
          return !(LookAt(s, yesColumn + 1, yesRow) == yes) && !(LookAt(s, noColumn + 1, noRow) == no);
        })) {
      return -1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    DrainUntilQuiet(*t, kReferenceQuiet);
  }
  return Median(ms);
}

bool MeasureMoves(PtyTerminal& program, const Bench& bench, double* bytesPerMove) {
  auto echo = Launch(bench.self, {kEchoMode});
  if (echo == nullptr || !echo->WaitFor([](const PtyTerminal& t) { return Highlighted(t, kYesRow); })) return false;
  MoveTimes programTimes;
  MoveTimes echoTimes;
  if (!TimeMoves(program, &programTimes) || !TimeMoves(*echo, &echoTimes)) return false;
  const PeerFigures peers = Peers(PeerLatencyMs, " ms", 3);
  if (!peers.Complete()) return false;
  const double median = Median(programTimes.ms);
  PrintRow("key-to-screen latency, median of 200", Fixed(median, 3) + " ms",
           peers.Text() + " (Tab); " + Fixed(Median(echoTimes.ms), 3) + " ms (echoing program)",
           Goal(peers.Best(), " ms", 3, "the faster peer's"), Verdict(median <= peers.Best()));
  const auto slowest = *std::max_element(programTimes.ms.begin(), programTimes.ms.end());
  Note("latency: slowest of the 200 rounds " + Fixed(slowest, 3) + " ms");
  *bytesPerMove = static_cast<double>(programTimes.bytes) / kLatencyRounds;
  return true;
}

// The bytes of a repaint of every cell, which a change of size forces:
// once to a different size and back, the second being 80 x 25 exactly.
std::size_t FullRepaintBytes(PtyTerminal& t) {
  t.Resize(81, 26);
  DrainUntilQuiet(t);
  const std::size_t before = t.Output().size();
  t.Resize(80, 25);
  DrainUntilQuiet(t);
  return t.WaitFor(QuestionWaits, milliseconds(0)) ? t.Output().size() - before : 0;
}

// A whole run answered Yes; the bytes it wrote, or 0 when it went wrong.
std::size_t YesRunBytes(Bench& bench, const std::vector<std::string>& environment) {
  const std::filesystem::path game = bench.MakeGame();
  auto t = Launch(bench.program, {}, game, environment);
  if (t == nullptr || !t->WaitFor(QuestionWaits)) return 0;
  t->SendKey(e2e::Key::Enter);
  if (!t->WaitFor(CompletionShown)) return 0;
  if (environment.empty()) NoteResidentParts(*t);
  t->SendKey(e2e::Key::Enter);
  if (!t->WaitForExit() || t->Status().ShellStatus() != 0) return 0;
  if (gamedir::Check(game, {}).outcome != gamedir::Outcome::Uninstalled) {
    std::fprintf(stderr, "the Yes run did not uninstall\n");
    return 0;
  }
  return t->Output().size();
}

// Bytes a highlight move costs, over kByteMoves moves; negative on failure.
double ProgramMoveBytes(Bench& bench, const std::vector<std::string>& environment) {
  auto t = bench.StartAtQuestion(environment);
  if (t == nullptr) return -1;
  const std::size_t before = t->Output().size();
  for (int move = 0; move < kByteMoves; ++move) {
    const int row = move % 2 == 0 ? kNoRow : kYesRow;
    t->SendKey(move % 2 == 0 ? e2e::Key::Down : e2e::Key::Up);
    if (!t->WaitFor([row](const PtyTerminal& s) { return Highlighted(s, row); })) return -1;
  }
  DrainUntilQuiet(*t);
  return static_cast<double>(t->Output().size() - before) / kByteMoves;
}

bool MeasureBytes(PtyTerminal& program, Bench& bench, double bytesPerMove, std::size_t firstScreen) {
  const std::size_t repaint = FullRepaintBytes(program);
  if (repaint == 0) return false;
  const PeerFigures start = Peers([](const Reference& r) { return ReferenceStartBytes(r, 80, 25); }, " B");
  const PeerFigures wideStart =
      Peers([](const Reference& r) { return ReferenceStartBytes(r, kWideColumns, kWideRows); }, " B");
  if (!start.Complete() || !wideStart.Complete()) return false;
  // The program draws the whole screen where a peer draws its box.
  PrintRow("bytes: start until the question waits, 80x25", std::to_string(firstScreen) + " B",
           start.Text() + "; " + std::to_string(repaint) + " B (repaint of 80x25)", "-", "info");
  auto wide = bench.StartAtQuestion({}, kWideColumns, kWideRows);
  if (wide == nullptr) return false;
  const std::size_t wideBytes = wide->Output().size();
  wide.reset();
  // What a larger terminal adds: the margins' erasing, which the peers pay
  // too.
  double peersGrowth = 0;
  for (std::size_t i = 0; i < start.values.size(); ++i) {
    peersGrowth = std::max(peersGrowth, wideStart.values[i] - start.values[i]);
  }
  const double growth = static_cast<double>(wideBytes) - static_cast<double>(firstScreen);
  PrintRow("bytes: start until the question waits, 300x100", std::to_string(wideBytes) + " B",
           wideStart.Text(),
           Goal(static_cast<double>(firstScreen) + peersGrowth, " B", 0, "80x25 + the larger peer's growth"),
           Verdict(growth <= peersGrowth));

  Note("bytes, TERM=vt220: its terminfo names no colours, so dialog and whiptail draw in the terminal's own, "
       "while the program still sends the PC's 16");
  bool ok = true;
  for (const Form& form : kForms) {
    // The 256-colour form is the harness's own terminal: its 200 timed
    // moves serve.
    const double move = form.environment.empty() ? bytesPerMove : ProgramMoveBytes(bench, form.environment);
    const std::size_t yesRun = YesRunBytes(bench, form.environment);
    const PeerFigures peerMoves =
        Peers([&form](const Reference& r) { return ReferenceMoveBytes(r, form.environment); }, " B", 1);
    const PeerFigures peerRuns =
        Peers([&form](const Reference& r) { return ReferenceYesRunBytes(r, form.environment); }, " B");
    if (move < 0 || yesRun == 0 || !peerMoves.Complete() || !peerRuns.Complete()) {
      ok = false;
      continue;
    }
    PrintRow(std::string("bytes: one highlight move, ") + form.name, Fixed(move, 1) + " B",
             peerMoves.Text() + " (Tab)", Goal(peerMoves.Worst(), " B", 0, "the larger peer's"),
             Verdict(move <= peerMoves.Worst()));
    const double yesGoal = kYesRunScreens * peerRuns.Worst();
    PrintRow(std::string("bytes: whole Yes run, ") + form.name, std::to_string(yesRun) + " B", peerRuns.Text(),
             Goal(yesGoal, " B", 0, std::to_string(kYesRunScreens) + " screens x the larger peer's one"),
             Verdict(static_cast<double>(yesRun) <= yesGoal));
  }
  return ok;
}

// From exec until ready holds; negative when it never did.
double MillisecondsUntil(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& dir, const PtyTerminal::Predicate& ready) {
  const auto start = Clock::now();
  auto t = Launch(program, arguments, dir);
  if (t == nullptr || !t->WaitFor(ready)) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of runs from exec until ready holds; negative when one never
// got there.
double MedianMillisecondsUntil(int runs, const std::string& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& dir, const PtyTerminal::Predicate& ready) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    ms.push_back(MillisecondsUntil(program, arguments, dir, ready));
    if (ms.back() < 0) return -1;
  }
  return Median(ms);
}

bool MeasureStart(Bench& bench) {
  const std::filesystem::path game = bench.MakeGame();
  // /bin/true shows nothing, and its end is seen only as late as the
  // harness reaps it; a program as trivial that writes a word is timed to
  // its output on screen, as the uninstaller is.
  const auto echoed = [](const PtyTerminal& t) { return t.RowText(1).rfind("started", 0) == 0; };
  const double program = MedianMillisecondsUntil(kStartRuns, bench.program, {}, game, StartScreenDrawn);
  const double echo = MedianMillisecondsUntil(kStartRuns, "/bin/echo", {"started"}, {}, echoed);
  // A peer's first frame is its question, waiting.
  const PeerFigures peers = Peers(
      [](const Reference& r) { return MedianMillisecondsUntil(kStartRuns, r.name, r.arguments, {}, ShowsPeerQuestion); },
      " ms", 2);
  const double waits = MedianMillisecondsUntil(kWaitRuns, bench.program, {}, game, QuestionWaits);
  if (program < 0 || echo < 0 || waits < 0 || !peers.Complete()) return false;
  PrintRow("start-up to first frame, median of 30", Fixed(program, 2) + " ms",
           peers.Text() + " (their question); " + Fixed(echo, 2) + " ms (/bin/echo)",
           Goal(peers.Best(), " ms", 2, "the faster peer's"), Verdict(program <= peers.Best()));
  const double waitGoal = kGrowthStepsMs + peers.Worst();
  PrintRow("start until the question waits, median of " + std::to_string(kWaitRuns), Fixed(waits, 2) + " ms",
           peers.Text(), Goal(waitGoal, " ms", 2, "the growth's 2 x 400 ms + the slower peer's"),
           Verdict(waits <= waitGoal));
  Note("question: it waits only once its box has grown, in two steps of 400 ms as on the PC; the peers show "
       "theirs at once, so most of the time until the question waits is those steps");
  return true;
}

// "Maximum resident set size" from a /usr/bin/time -v report; -1 if absent.
long MaxResidentKiB(const std::filesystem::path& report) {
  std::ifstream in(report);
  std::string line;
  const std::string label = "Maximum resident set size (kbytes):";
  while (std::getline(in, line)) {
    const std::size_t at = line.find(label);
    if (at != std::string::npos) return std::stol(line.substr(at + label.size()));
  }
  return -1;
}

long TimedYesRunKiB(Bench& bench) {
  const std::filesystem::path game = bench.MakeGame();
  const std::filesystem::path report = bench.tmp.Path() / "time-program.txt";
  auto t = Launch("/usr/bin/time", {"-v", "-o", report.string(), bench.program}, game);
  if (t == nullptr || !t->WaitFor(QuestionWaits)) return -1;
  t->SendKey(e2e::Key::Enter);
  if (!t->WaitFor(CompletionShown)) return -1;
  t->SendKey(e2e::Key::Enter);
  if (!t->WaitForExit() || t->Status().ShellStatus() != 0) return -1;
  return MaxResidentKiB(report);
}

long TimedTrueKiB(const Bench& bench) {
  const std::filesystem::path report = bench.tmp.Path() / "time-true.txt";
  auto t = Launch("/usr/bin/time", {"-v", "-o", report.string(), "/bin/true"});
  if (t == nullptr || !t->WaitForExit()) return -1;
  return MaxResidentKiB(report);
}

// A peer answered Yes under /usr/bin/time.
long TimedPeerYesKiB(const Bench& bench, const Reference& reference) {
  const std::filesystem::path report = bench.tmp.Path() / ("time-" + ShortName(reference) + ".txt");
  std::vector<std::string> arguments = {"-v", "-o", report.string(), reference.name};
  arguments.insert(arguments.end(), reference.arguments.begin(), reference.arguments.end());
  auto t = Launch("/usr/bin/time", arguments);
  if (t == nullptr || !t->WaitFor(ShowsPeerQuestion)) return -1;
  DrainUntilQuiet(*t, kReferenceQuiet);
  t->SendKey(e2e::Key::Enter);
  if (!t->WaitForExit() || t->Status().ShellStatus() != 0) return -1;
  return MaxResidentKiB(report);
}

bool MeasureMemory(Bench& bench) {
  const long program = TimedYesRunKiB(bench);
  const long reference = TimedTrueKiB(bench);
  const PeerFigures peers = Peers([&bench](const Reference& r) { return TimedPeerYesKiB(bench, r); }, " KiB");
  if (program < 0 || reference < 0 || !peers.Complete()) return false;
  PrintRow("peak memory of a Yes run (max RSS)", std::to_string(program) + " KiB",
           peers.Text() + "; " + std::to_string(reference) + " KiB (/bin/true)",
           Goal(peers.Best(), " KiB", 0, "the smaller peer's"), Verdict(static_cast<double>(program) <= peers.Best()));
  return true;
}

int RunAll(Bench& bench) {
  Note("peers: dialog and whiptail asking the same question, each figure under its row's own TERM and COLORTERM; "
       "a row that names neither has the harness's TERM=xterm-256color and no COLORTERM, for the program and the "
       "peers alike");
  auto question = bench.StartAtQuestion();
  if (question == nullptr) return 1;
  const std::size_t firstScreen = question->Output().size();
  double bytesPerMove = 0;
  bool ok = MeasureIdle(*question, bench);
  ok = ok && MeasureMoves(*question, bench, &bytesPerMove);
  ok = ok && MeasureBytes(*question, bench, bytesPerMove, firstScreen);
  question.reset();
  ok = ok && MeasureStart(bench);
  ok = ok && MeasureMemory(bench);
  if (!ok) std::fprintf(stderr, "a measurement could not be taken\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kPollMode) == 0) PollWithoutWaiting();
  if (argc == 2 && std::strcmp(argv[1], kEchoMode) == 0) return EchoHighlight();
  Bench bench;
  bench.program = argc == 2 ? argv[1] : UQ_PROGRAM_PATH;
  std::error_code ec;
#if defined(__linux__)
  bench.self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
#else
  bench.self = std::filesystem::absolute(argv[0], ec).string();
#endif
  if (bench.self.empty() || bench.tmp.Path().empty()) {
    std::fprintf(stderr, "cannot find this executable or make a temporary directory\n");
    return 1;
  }
  return RunAll(bench);
}
