// uninstqz --check on a table of game directories: it changes nothing, and
// what its verdict and status say is what a real Yes run on the same
// directory then does. Also the directory operand, with and without it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session.h"
#include "support/scratch_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Every entry of the directory as it stands: kind, size, time and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Keyed by name, so two snapshots compare equal whatever order the directory iterator yields its
  // entries in.
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    struct stat st {};
    // lstat describes a symbolic link itself, not its target. A linked undo file is therefore
    // recorded as a link, by mode, size and time, and its target's bytes are not read below.
    lstat(entry.path().c_str(), &st);
    std::ostringstream text;
    text << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
         << st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      text << " " << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries[entry.path().filename().string()] = text.str();
  }
  return entries;
}

// Returns at most the given number of bytes from the start of the file: fewer if the file is
// shorter, none if it cannot be opened. The limit keeps a game grown to hundreds of megabytes out
// of memory.
std::vector<std::uint8_t> Prefix(const fs::path& file, std::size_t bytes) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> data(bytes);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(bytes));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

// Drops the thousands separators before converting: "825,307,441" gives 825307441.
std::int64_t Number(const std::string& grouped) {
  std::string digits;
  for (char c : grouped)
    if (c != ',') digits += c;
  return std::stoll(digits);
}

// What a verdict line promises of a Yes run.
struct Promise {
  // When this is set, code and stopLine are filled in and the fields after them keep their
  // defaults.
  bool stops = false;
  int code = 0;
  std::string stopLine;
  std::int64_t restored = 0;
  std::int64_t grownTo = -1;  // -1: no growth
  int erased = 0;
  std::set<std::string> staying;  // names as found
};

// Tries the stop form first, then the form that tells of work done. The whole line must match one
// of them, or the result is false. Fields the line says nothing about are left alone, so the
// caller passes a fresh Promise.
bool ReadVerdict(const std::string& line, Promise* promise) {
  std::smatch m;
  static const std::regex stop(R"(^verdict: Yes would stop: (Runtime error (\d{3}) at .*\.)$)");
  if (std::regex_match(line, m, stop)) {
    // Group 1 is the complete error line with its full stop, to be compared with what the real run
    // prints. Group 2 is the three digits, so "005" becomes 5, the exit status.
    promise->stops = true;
    promise->stopLine = m[1];
    promise->code = std::stoi(m[2]);
    return true;
  }
  // Groups: 1 the bytes restored, 2 the size grown to, 3 the files erased, 4 the list of those
  // staying. The two wordings without a restore leave groups 1 and 2 unmatched, so restored stays
  // 0 and grownTo stays -1.
  static const std::regex work(
      R"(^verdict: (?:Yes would restore ([\d,]+) bytes? of DOOM2\.EXE from \d+ undo files?(?:, grow it from [\d,]+ to ([\d,]+) bytes,)? and|DOOM2\.EXE already holds every byte of the undo data; Yes would|No undo patch file is here, so Yes would restore nothing; it would) erase (\d+) of the add-on's 27 files(?:; \d+ would stay \((.*)\))?\.$)");
  if (!std::regex_match(line, m, work)) return false;
  if (m[1].matched) promise->restored = Number(m[1]);
  if (m[2].matched) promise->grownTo = Number(m[2]);
  promise->erased = std::stoi(m[3]);
  if (m[4].matched) {
    // "why: a, b; why: c"
    std::stringstream groups(m[4].str());
    std::string group;
    while (std::getline(groups, group, ';')) {
      // Cuts off the reason: "read-only: qz.cfg, qz.wad" leaves "qz.cfg, qz.wad", which splits at
      // the comma into "qz.cfg" and " qz.wad"; the leading space is trimmed before the insert.
      std::stringstream names(group.substr(group.find(": ") + 2));
      std::string name;
      while (std::getline(names, name, ',')) promise->staying.insert(name.substr(name.find_first_not_of(' ')));
    }
  }
  return true;
}

struct Fixture {
  const char* label;
  gamedir::Layout layout;
  // Alters the freshly made directory before the first snapshot; null where the layout alone is
  // enough.
  std::function<void(const fs::path& game)> prepare;
  // Expected twice: from the check and from the Yes run after it.
  int status;
  const char* verdict;  // a part of the verdict line
};

void Remove(const fs::path& path) { fs::remove(path); }

TEST(Check, ChangesNothingAndAYesRunThenDoesWhatItsVerdictSaid) {
  const Fixture fixtures[] = {
      {"all present", {}, nullptr, 0, "from 7 undo files and erase 27 of the add-on's 27 files."},
      {"names in capitals", {true, {}, false}, nullptr, 0, "from 7 undo files and erase 27 of"},
      {"some missing", {},
       [](const fs::path& game) {
         // One undo file and one other file go, so the undo count falls from 7 to 6 and the erase
         // count from 27 to 25.
         Remove(game / "qz.sb");
         Remove(game / "lowgravu.qz");
       },
       0, "from 6 undo files and erase 25 of the add-on's 27 files."},
      {"read-only add-on files", {false, {"qz.cfg", "qz.wad"}, false}, nullptr, 0,
       "erase 25 of the add-on's 27 files; 2 would stay (read-only: qz.cfg, qz.wad)."},
      {"a read-only undo file", {false, {"minesu.qz"}, false}, nullptr, 0,
       "from 7 undo files and erase 25 of the add-on's 27 files; 2 would stay"},
      {"an undo file that cannot be opened",
       {},
       [](const fs::path& game) {
         // A directory takes over the undo file's name. The run has to stop at it before a single
         // add-on file is erased.
         Remove(game / "bloodu.qz");
         fs::create_directory(game / "bloodu.qz");
       },
       5, "Yes would stop: Runtime error 005 at ApplyUndoPatch testing bloodu.qz."},
      {"already restored", {},
       [](const fs::path& game) { fs::copy_file(gamedir::OriginalCopyPath(game), game / "DOOM2.EXE",
                                                fs::copy_options::overwrite_existing); },
       0, "DOOM2.EXE already holds every byte of the undo data; Yes would erase 27 of"},
      {"DOOM2.EXE missing", {false, {}, true}, nullptr, 2,
       "Yes would stop: Runtime error 002 at RunUninstall locking DOOM2.EXE."},
      {"DOOM2.EXE read-only", {},
       [](const fs::path& game) { fs::permissions(game / "DOOM2.EXE", fs::perms::owner_write |
                                                  fs::perms::group_write | fs::perms::others_write,
                                                  fs::perm_options::remove); },
       5, "Yes would stop: Runtime error 005 at RunUninstall locking DOOM2.EXE."},
      // Every record of a text file names a place far past the game's end:
      // a Yes run grows the game to it (a sparse file, no space taken).
      {"an undo file linked to a large text file", {},
       [](const fs::path& game) {
         // Kept beside the game directory, so the snapshots do not list it.
         const fs::path text = game.parent_path() / "notes.txt";
         // Four '1' characters read as a 32-bit number give 0x31313131, which is 825,307,441, the
         // size in the verdict expected below.
         std::ofstream(text) << std::string(100 * 1024, '1');
         Remove(game / "safeu.qz");
         fs::create_symlink(text, game / "safeu.qz");
       },
       0, "grow it from 131,072 to 825,307,441 bytes,"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.label);
    auto s = MakeSession(f.layout);
    ASSERT_TRUE(s);
    if (f.prepare) f.prepare(s->game);
    // Taken after prepare: the baseline for the check, and later the list from which the run's
    // erased files are told.
    const auto before = Snapshot(s->game);
    const fs::path exe = s->game / "DOOM2.EXE";
    // One megabyte is more than the 131,072-byte game, so this holds all of it and its length
    // serves as the old file size below. It is empty when DOOM2.EXE is missing.
    const std::vector<std::uint8_t> exeBefore = Prefix(exe, 1 << 20);

    LaunchOptions options;
    options.program = ProgramPath();
    options.arguments = {"--check"};
    options.workingDirectory = s->game.string();
    DetachedRun check;
    std::string error;
    ASSERT_TRUE(RunDetached(options, &check, &error)) << error;

    // Modification times are part of the snapshot, so even a file rewritten with the same bytes
    // would show.
    EXPECT_EQ(Snapshot(s->game), before) << "the check changed the directory";
    EXPECT_EQ(check.status.ShellStatus(), f.status) << check.out << check.err;
    // Keeps the text from the last verdict on, without the newline before it. If none is found,
    // npos + 1 wraps to 0 and the whole output goes on to be refused by ReadVerdict.
    const std::string verdict = check.out.substr(check.out.rfind("\nverdict: ") + 1);
    ASSERT_EQ(verdict.back(), '\n');
    const std::string line = verdict.substr(0, verdict.size() - 1);
    EXPECT_NE(line.find(f.verdict), std::string::npos) << check.out;
    Promise promise;
    ASSERT_TRUE(ReadVerdict(line, &promise)) << line;
    EXPECT_EQ(promise.stops ? promise.code : 0, f.status);
    // Asked of every fixture, so a foreseen stop must not cut the report short.
    for (const std::string& l : {std::string("DOOM2.EXE:"), std::string("superu.qz:"), std::string("qz.wad:")}) {
      EXPECT_NE(check.out.find("\n" + l), std::string::npos) << "a line about " << l << "\n" << check.out;
    }
    if (f.layout.upperCaseNames) {
      EXPECT_NE(check.out.find("superu.qz:     found as SUPERU.QZ"), std::string::npos) << check.out;
    }

    // The same directory, answered Yes; standard output kept beside it, to
    // hold the stop's line whole.
    const fs::path stopOut = s->game.parent_path() / "stdout";
    // Only standard output goes to the file; the question is still awaited on the terminal.
    ASSERT_TRUE(LaunchSession(s.get(), {stopOut.string()}, 80, 25, {}, "exec \"$0\" >\"$1\""));
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestion(t));
    t.SendKey(Key::Enter);
    // A run that stops exits by itself, while one that finishes shows its notice and waits for a
    // key. Waiting for the notice alone would time out on the stopping fixtures.
    ASSERT_TRUE(t.WaitFor([](const PtyTerminal& p) { return !p.Running() || p.Find("QZ had been uninstalled."); }));
    if (t.Running()) t.SendText(U"x");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.Status().ShellStatus(), f.status);

    const auto after = Snapshot(s->game);
    int erased = 0;
    std::set<std::string> stayed;
    // Names are matched in lower case but kept as they stand on disk, as the verdict gives them. A
    // file already missing from the first snapshot counts neither as erased nor as stayed.
    for (const std::string& name : gamedir::AddOnFiles()) {
      for (const auto& [entry, text] : before) {
        std::string lower = entry;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != name) continue;
        if (after.count(entry) == 0) {
          ++erased;
        } else {
          stayed.insert(entry);
        }
      }
    }
    // The stop line must be all of standard output, and no file may be gone. The comparisons of
    // DOOM2.EXE further down are skipped, since it may not even exist here.
    if (promise.stops) {
      std::ifstream out(stopOut, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()),
                promise.stopLine + "\r\n")
          << "the stop foreseen";
      EXPECT_EQ(erased, 0);
      continue;
    }
    EXPECT_EQ(erased, promise.erased);
    EXPECT_EQ(stayed, promise.staying);
    const std::vector<std::uint8_t> exeAfter = Prefix(exe, exeBefore.size());
    std::int64_t changed = 0;
    // Counts the bytes that differ within the old length. Bytes added by growth are left out here
    // and covered by the size comparison that follows.
    for (std::size_t i = 0; i < exeBefore.size() && i < exeAfter.size(); ++i) changed += exeBefore[i] != exeAfter[i];
    EXPECT_EQ(changed, promise.restored);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(exe)),
              promise.grownTo >= 0 ? promise.grownTo : static_cast<std::int64_t>(exeBefore.size()));
    const std::vector<std::uint8_t> original = Prefix(gamedir::OriginalCopyPath(s->game), 1 << 20);
    // Where an undo file is gone, or is no undo file, its bytes have no
    // source.
    const bool oneLost = f.label == std::string("some missing") ||
                         f.label == std::string("an undo file linked to a large text file");
    // Works both ways: the two fixtures that lost an undo file must differ from the original, and
    // the others must equal it. Growth does not matter, as exeAfter ends at the old length.
    EXPECT_EQ(exeAfter == original, !oneLost) << "DOOM2.EXE is the original";
  }
}

// The check takes a shared lock on DOOM2.EXE: while a run holds it, the
// check says the run would stop, as a second run would, touching nothing.
TEST(Check, SaysYesWouldStopWhileAnotherRunHoldsTheGame) {
  auto s = MakeSession();
  ASSERT_TRUE(s);
  // Close-on-exec keeps the started program from inheriting this descriptor. A flock lock lasts
  // while any copy of its descriptor is open, so an inherited one could outlive the close below.
  const int held = open((s->game / "DOOM2.EXE").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const auto before = Snapshot(s->game);
  LaunchOptions options;
  options.program = ProgramPath();
  options.arguments = {"--check", s->game.string()};
  DetachedRun check;
  std::string error;
  ASSERT_TRUE(RunDetached(options, &check, &error)) << error;
  EXPECT_EQ(check.status.ShellStatus(), 5) << check.out;
  EXPECT_NE(check.out.find("verdict: Yes would stop: Runtime error 005 at RunUninstall locking DOOM2.EXE.\n"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(Snapshot(s->game), before);
  // Closing the descriptor releases the lock, so the same check on the same directory now has to
  // succeed.
  close(held);
  ASSERT_TRUE(RunDetached(options, &check, &error)) << error;
  EXPECT_EQ(check.status.ShellStatus(), 0) << check.out;
}

TEST(DirectoryOperand, ARunNamedADirectoryWorksThereFromAnywhereElse) {
  auto s = MakeSession();
  ASSERT_TRUE(s);
  // Starting from / leaves the operand as the one thing that leads the program to the game.
  ASSERT_TRUE(LaunchSession(s.get(), {s->game.string()}, 80, 25, {}, "cd / && exec \"$0\" \"$1\""));
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  t.SendKey(Key::Enter);
  ASSERT_TRUE(t.WaitFor([](const PtyTerminal& p) { return p.Find("QZ had been uninstalled."); }));
  t.SendText(U"x");
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.Status().ShellStatus(), 0);
  EXPECT_TRUE(FilesAre(*s, gamedir::Outcome::Uninstalled));
}

TEST(DirectoryOperand, OneThatIsNotADirectoryIsRefusedWithStatus3AndNothingTouched) {
  auto s = MakeSession();
  ASSERT_TRUE(s);
  const auto before = Snapshot(s->game);
  // Status 3 is for an operand that is missing or no directory, 64 for one argument too many.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {{(s->game / "nowhere").string()}, 3, "no such directory"},
      {{"--check", (s->game / "nowhere").string()}, 3, "no such directory"},
      {{(s->game / "DOOM2.EXE").string()}, 3, "not a directory"},
      {{s->game.string(), s->game.string()}, 64, "unexpected argument"},
      {{"--check", "--check"}, 64, "unexpected argument"},
      {{"--help", s->game.string()}, 64, "unexpected argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    LaunchOptions options;
    options.program = ProgramPath();
    options.arguments = c.arguments;
    // The working directory is a complete game, so a run that fell back to it instead of refusing
    // would have files to touch.
    options.workingDirectory = s->game.string();
    DetachedRun run;
    std::string error;
    ASSERT_TRUE(RunDetached(options, &run, &error)) << error;
    EXPECT_EQ(run.status.ShellStatus(), c.status);
    EXPECT_EQ(run.out, "");
    // rfind from position 0 tests that the message begins with the program's name.
    EXPECT_EQ(run.err.rfind("uninstqz: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(s->game), before);
  }
}

}  // namespace
}  // namespace e2e
