// The sample game directory must be one a correct uninstall really cleans,
// and its check must tell a clean result from every near miss: the
// end-to-end verdicts rest on both.

#include "gamedir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "support/scratch_dir.h"

namespace gamedir {
namespace {
namespace fs = std::filesystem;

std::string Lower(std::string s) {
  // The parameter is unsigned because tolower is undefined for a negative char other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Needed because a layout may put the add-on's names on the disk in capitals while the lists keep
// their own spelling. The name comes back as it is on the disk, or an empty path if nothing
// matches.
fs::path FindNoCase(const fs::path& dir, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (Lower(entry.path().filename().string()) == Lower(name)) return entry.path();
  }
  return {};
}

// Looks at the owner's write bit and not at whether a write would succeed, so the answer is the
// same for root.
bool Writable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares the exact spelling, so it takes a name from the lists, not one read from the directory.
bool IsUndoFile(const std::string& name) {
  const auto& undo = UndoPatchFiles();
  return std::find(undo.begin(), undo.end(), name) != undo.end();
}

// What a correct uninstall does, written from the file format alone and
// independently of the generator: the records of every u file into
// DOOM2.EXE in list order, then every other add-on file erased unless it is
// read-only, then the u files in list order up to the first read-only one.
void UninstallByHand(const fs::path& dir) {
  const fs::path game = FindNoCase(dir, "DOOM2.EXE");
  std::vector<std::uint8_t> bytes = Read(game);
  for (const std::string& name : UndoPatchFiles()) {
    const fs::path patch = FindNoCase(dir, name);
    const std::vector<std::uint8_t> records = Read(patch);
    // A record is five bytes: a position of four bytes, lowest first and counting from 1, then the
    // value to store. For example 03 00 00 00 4D puts 4D at index 2. A tail shorter than five
    // bytes is ignored. The top byte is made unsigned before its shift, which could otherwise
    // reach the sign bit of an int.
    for (std::size_t r = 0; r + 5 <= records.size(); r += 5) {
      const std::uint32_t position = records[r] | records[r + 1] << 8 | records[r + 2] << 16 |
                                     static_cast<std::uint32_t>(records[r + 3]) << 24;
      // A position past the end makes at() throw, and so does 0, which wraps to the largest
      // number; a bad record thus fails the test instead of writing outside the buffer.
      bytes.at(position - 1) = records[r + 4];
    }
  }
  // Written once, after the records of all undo files, so where two of them touch a byte the later
  // one in the list wins. The temporary stream closes at the end of the statement, before anything
  // is erased.
  std::ofstream(game, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  for (const std::string& name : AddOnFiles()) {
    const fs::path path = FindNoCase(dir, name);
    // A read-only file here is passed over and the loop goes on, unlike in the loop below.
    if (!IsUndoFile(name) && !path.empty() && Writable(path)) fs::remove(path);
  }
  for (const std::string& name : UndoPatchFiles()) {
    const fs::path path = FindNoCase(dir, name);
    // Stops instead of skipping: the undo files after the first read-only one stay too, even if
    // they are writable.
    if (!Writable(path)) break;
    fs::remove(path);
  }
}

// The stems overlap as a real install history makes them: on a byte that
// two changed, the undo file later in the list holds the original and the
// earlier one the other stem's byte, so applying only one of them is wrong.
TEST(GameDir, ChangedBytesAreRealChangesAndOverlapAsAnInstallHistoryMakesThem) {
  std::map<std::int32_t, std::vector<std::size_t>> stemsOf;  // position -> stems, in list order
  const std::vector<StemPatch>& patches = Patches();
  for (std::size_t k = 0; k < patches.size(); ++k) {
    EXPECT_FALSE(patches[k].bytes.empty()) << patches[k].stem;
    for (const ChangedByte& b : patches[k].bytes) {
      // Positions count from 1, so 1 and 2 are the two letters of the signature.
      EXPECT_GE(b.position, 3) << patches[k].stem;  // "MZ" stays
      EXPECT_LE(b.position, static_cast<std::int32_t>(OriginalGame().size())) << patches[k].stem;
      EXPECT_NE(b.original, b.addOn) << patches[k].stem << " at " << b.position;
      // The outer loop follows the list, so each vector is in list order: front() is the first
      // stem in the list, back() the last.
      stemsOf[b.position].push_back(k);
    }
  }
  std::size_t shared = 0, sharedByAll = 0;
  const std::vector<std::uint8_t> patched = PatchedGame();
  for (const auto& entry : stemsOf) {
    // Named apart: a lambda may not capture a structured binding before C++20.
    const std::int32_t position = entry.first;
    const std::vector<std::size_t>& stems = entry.second;
    const auto place = static_cast<std::size_t>(position - 1);
    EXPECT_NE(patched[place], OriginalGame()[place]) << "at " << position;
    // The empty value at the end is only a fallback: the stems asked for were collected from these
    // same tables, so the position is found.
    auto byteOf = [&](std::size_t k) {
      for (const ChangedByte& b : patches[k].bytes)
        if (b.position == position) return b;
      return ChangedByte{};
    };
    EXPECT_EQ(patched[place], byteOf(stems.front()).addOn) << "the first in the list was installed last";
    EXPECT_EQ(byteOf(stems.back()).original, OriginalGame()[place]) << "the last holds the original";
    // Each stem saved what the next one in the list had written. Say the game held 10, the last
    // stem wrote 20 and the first then wrote 30: the first holds original 20, the last original
    // 10. Undone in list order, the byte goes from 30 to 20 to 10; in the reverse order it would
    // end at 20.
    for (std::size_t i = 0; i + 1 < stems.size(); ++i) {
      EXPECT_EQ(byteOf(stems[i]).original, byteOf(stems[i + 1]).addOn) << "at " << position;
    }
    shared += stems.size() > 1;
    sharedByAll += stems.size() == patches.size();
  }
  // A minimum of two shared positions for each pair of neighbours in the list, checked as a total
  // and not pair by pair. The position that all stems share is counted in it.
  EXPECT_GE(shared, 2 * (patches.size() - 1));
  EXPECT_EQ(sharedByAll, 1u);
}

TEST(GameDir, FreshDirectoryIsUntouchedAndAHandUninstallCleansIt) {
  // In turn: the defaults, names in capitals, ordinary add-on files read-only, and an undo file
  // read-only, which also holds back those after it.
  const Layout layouts[] = {
      {},
      {true, {}, false},
      {false, {"qz.cfg", "uninstqz.exe"}, false},
      {false, {"lowgravu.qz"}, false},
  };
  for (const Layout& layout : layouts) {
    ScratchDir tmp(ScratchDir::Enter::No);
    const fs::path dir = tmp.Path() / "game";
    std::string error;
    ASSERT_TRUE(Make(dir, layout, &error)) << error;
    // The checks below use the layout read back from the directory, so one recorded wrongly would
    // show in their verdicts as well.
    Layout recorded;
    ASSERT_TRUE(ReadLayout(dir, &recorded, &error)) << error;
    EXPECT_EQ(recorded.upperCaseNames, layout.upperCaseNames);
    EXPECT_EQ(recorded.readOnly, layout.readOnly);

    Report before = Check(dir, recorded);
    EXPECT_EQ(before.outcome, Outcome::Untouched) << ::testing::PrintToString(before.Lines(recorded));
    EXPECT_EQ(before.game, GameState::AddOn);

    UninstallByHand(dir);
    Report after = Check(dir, recorded);
    EXPECT_EQ(after.outcome, Outcome::Uninstalled) << ::testing::PrintToString(after.Lines(recorded));
    EXPECT_EQ(after.game, GameState::Original);
    // What may stay depends on the layout: with nothing read-only the list of kept files should be
    // empty, otherwise it names what the uninstall had to leave.
    EXPECT_EQ(after.remaining, KeptFiles(layout));
  }
}

TEST(GameDir, UpperCaseLayoutNamesTheAddOnFilesInCapitals) {
  ScratchDir tmp(ScratchDir::Enter::No);
  std::string error;
  ASSERT_TRUE(Make(tmp.Path() / "game", {true, {}, false}, &error)) << error;
  EXPECT_TRUE(fs::exists(tmp.Path() / "game" / "UNINSTQZ.EXE"));
  EXPECT_TRUE(fs::exists(tmp.Path() / "game" / "SUPERU.QZ"));
  // Shows that the capitals replace the small letters instead of standing beside them; this needs
  // a file system that tells the two apart.
  EXPECT_FALSE(fs::exists(tmp.Path() / "game" / "superu.qz"));
}

TEST(GameDir, CheckCallsEveryNearMissBroken) {
  struct Case {
    const char* what;
    Layout layout;
    std::function<void(const fs::path&)> spoil;  // after a correct uninstall
    const char* line;                            // a line the report must hold
  };
  // Each case makes a single departure from a correct uninstall, so that departure alone must turn
  // the verdict. A byte added at the end counts as one difference, just like a changed one.
  const Case cases[] = {
      {"one byte left unrestored", {},
       [](const fs::path& dir) {
         // Opened for reading as well as writing, because writing alone would empty the file. The
         // seek takes one off, since positions count from 1 and file offsets from 0.
         std::fstream f(dir / "DOOM2.EXE", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(Patches()[3].bytes[0].position - 1);
         f.put(static_cast<char>(Patches()[3].bytes[0].addOn));
       },
       "DOOM2.EXE: DIFFERS from the original in 1 bytes"},
      {"game grown by a byte", {},
       [](const fs::path& dir) { std::ofstream(dir / "DOOM2.EXE", std::ios::binary | std::ios::app).put('\0'); },
       "DOOM2.EXE: DIFFERS from the original in 1 bytes"},
      {"an add-on file left", {},
       [](const fs::path& dir) { std::ofstream(dir / "qz.sb") << "QZ add-on sample file qz.sb\r\n"; },
       "remaining (1): qz.sb"},
      {"a foreign file erased", {}, [](const fs::path& dir) { fs::remove(dir / "qz.cfg.old"); },
       "not the add-on's, CHANGED or gone: qz.cfg.old"},
      {"a foreign file changed", {},
       [](const fs::path& dir) { std::ofstream(dir / "DOOM2.WAD", std::ios::binary | std::ios::app) << 'x'; },
       "not the add-on's, CHANGED or gone: DOOM2.WAD"},
      {"a read-only file erased anyway", {false, {"qz.bat"}, false},
       [](const fs::path& dir) { fs::remove(dir / "qz.bat"); }, "verdict: NOT as expected"},
      {"a read-only file written to", {false, {"qz.bat"}, false},
       [](const fs::path& dir) {
         // The write bit has to come first, or an ordinary user could not open the file. The
         // report is still expected to call it read-only, though on the disk it no longer is.
         fs::permissions(dir / "qz.bat", fs::perms::owner_write, fs::perm_options::add);
         std::ofstream(dir / "qz.bat") << "changed";
       },
       "remaining (1): qz.bat (read-only) (CHANGED)"},
      {"an undo file after a read-only one erased anyway", {false, {"lowgravu.qz"}, false},
       [](const fs::path& dir) { fs::remove(dir / "bloodu.qz"); }, "verdict: NOT as expected"},
      {"a read-only undo file not applied", {false, {"lowgravu.qz"}, false},
       [](const fs::path& dir) {
         std::fstream f(dir / "DOOM2.EXE", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(Patches()[1].bytes[0].position - 1);
         f.put(static_cast<char>(Patches()[1].bytes[0].addOn));
       },
       "DOOM2.EXE: DIFFERS from the original in 1 bytes"},
      {"a file made that was not there", {},
       [](const fs::path& dir) { std::ofstream(dir / "doom2.exe.bak") << ""; },
       "new files that should not be there: doom2.exe.bak"},
  };
  for (const Case& c : cases) {
    ScratchDir tmp(ScratchDir::Enter::No);
    const fs::path dir = tmp.Path() / "game";
    std::string error;
    ASSERT_TRUE(Make(dir, c.layout, &error)) << error;
    UninstallByHand(dir);
    c.spoil(dir);
    const Report report = Check(dir, c.layout);
    const std::vector<std::string> lines = report.Lines(c.layout);
    EXPECT_EQ(report.outcome, Outcome::Broken) << c.what << ::testing::PrintToString(lines);
    // rfind from 0 matches only at the start of a line, so a case may give just the beginning of
    // the line it wants.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }),
              lines.end())
        << c.what << ::testing::PrintToString(lines);
  }
}

TEST(GameDir, DirectoryWithoutTheGameStaysUntouchedOnlyIfNoGameAppears) {
  ScratchDir tmp(ScratchDir::Enter::No);
  const fs::path dir = tmp.Path() / "game";
  // The last field leaves the game out of the directory.
  const Layout layout{false, {}, true};
  std::string error;
  ASSERT_TRUE(Make(dir, layout, &error)) << error;
  EXPECT_EQ(Check(dir, layout).outcome, Outcome::Untouched);
  // Even an empty file counts as a game that appeared. The stream is a temporary, so the file is
  // there and closed before the check.
  std::ofstream(dir / "DOOM2.EXE") << "";
  EXPECT_EQ(Check(dir, layout).outcome, Outcome::Broken);
}

TEST(GameDir, MakeRefusesADirectoryInUseAndUnknownReadOnlyNames) {
  ScratchDir tmp(ScratchDir::Enter::No);
  std::ofstream(tmp.Path() / "something") << "x";
  std::string error;
  EXPECT_FALSE(Make(tmp.Path(), {}, &error));
  // The subdirectory does not exist yet, so only the name can be the reason to refuse: DOOM2.WAD
  // is not one of the add-on's files.
  EXPECT_FALSE(Make(tmp.Path() / "game", {false, {"DOOM2.WAD"}, false}, &error));
}

}  // namespace
}  // namespace gamedir
