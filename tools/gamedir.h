#pragma once
// A throwaway game directory as the add-on leaves it behind: a generated
// sample DOOM2.EXE carrying the add-on's bytes, the add-on's 27 files with
// its seven undo patch files, and two files of the game's own that an
// uninstall must leave alone. Made and checked by the same code, so the demo
// and the end-to-end tests judge a run by one standard.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gamedir {

// The add-on's files, in the order the uninstaller erases them.
const std::vector<std::string>& AddOnFiles();

// The undo patch files, in the order the uninstaller applies them.
const std::vector<std::string>& UndoPatchFiles();

// Files in the game's directory that are not the add-on's.
const std::vector<std::string>& ForeignFiles();

// One byte the add-on changed in DOOM2.EXE. position counts from 1, as the
// patch files store it.
struct ChangedByte {
  std::int32_t position;
  std::uint8_t original;
  std::uint8_t addOn;
};

// The changed bytes of one name stem ("super" ... "safe"); its u file holds
// the bytes it found (original: the game's own, or on a byte another stem
// changed too, that stem's), its l file its own. The stems were installed
// from the last to the first, so where two share a byte the later one's u
// file holds the game's original.
struct StemPatch {
  std::string stem;
  std::vector<ChangedByte> bytes;
};

const std::vector<StemPatch>& Patches();

// The sample game executable as shipped, and with the add-on's bytes in it.
const std::vector<std::uint8_t>& OriginalGame();
std::vector<std::uint8_t> PatchedGame();

// The bytes that Make writes for a file it lays out (an add-on file or a
// foreign one), looked up without regard to case.
std::vector<std::uint8_t> FileContent(const std::string& name);

struct Layout {
  // Names the add-on's files in capitals, as DOS file tools leave them.
  bool upperCaseNames = false;
  // Add-on files (names as in AddOnFiles) made read-only.
  std::vector<std::string> readOnly;
  // Leaves DOOM2.EXE out.
  bool withoutGame = false;
};

// Kept beside the directory, never in it: the original executable, and the
// layout the directory was made with.
std::filesystem::path OriginalCopyPath(const std::filesystem::path& dir);
std::filesystem::path LayoutPath(const std::filesystem::path& dir);

// Creates dir (it may exist, but must be empty) and fills it. Returns false
// with a message in *error when something cannot be made.
bool Make(const std::filesystem::path& dir, const Layout& layout, std::string* error);

// Reads back the layout that Make recorded for dir.
bool ReadLayout(const std::filesystem::path& dir, Layout* layout, std::string* error);

enum class GameState { Original, AddOn, Missing, Other };
enum class Outcome { Uninstalled, Untouched, Broken };

struct Report {
  GameState game = GameState::Missing;
  // Bytes of DOOM2.EXE that differ from the original (size differences count
  // each missing or extra byte).
  std::size_t differencesFromOriginal = 0;
  std::vector<std::string> erased;     // add-on files no longer there
  std::vector<std::string> remaining;  // add-on files still there
  std::vector<std::string> changed;    // remaining add-on files whose bytes changed
  std::vector<std::string> foreignChanged;  // foreign files changed or gone
  std::vector<std::string> unexpected;      // files that Make never wrote
  Outcome outcome = Outcome::Broken;

  // A few lines for a person: the executable, erased and remaining files,
  // the foreign files, and the verdict.
  std::vector<std::string> Lines(const Layout& layout) const;
};

// The add-on files a correct uninstall leaves, in AddOnFiles order: the
// read-only ones, and every undo patch file after a read-only one in the
// apply order, since the undo files left must always be the list's last.
std::vector<std::string> KeptFiles(const Layout& layout);

// Uninstalled: DOOM2.EXE is the original, every add-on file is gone except
// the kept ones, which are still there unchanged. Untouched: all is as
// Make left it. Either way the foreign files are as made and nothing new
// appeared.
Report Check(const std::filesystem::path& dir, const Layout& layout);

}  // namespace gamedir
