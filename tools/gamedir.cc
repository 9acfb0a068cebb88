/*
 * Builds a sample game directory with the add-on installed, and afterwards judges what a run of
 * the uninstaller left in it. The game image, the patches and the file contents are generated from
 * fixed seeds, so the expected bytes can be made again at checking time instead of being stored.
 * Patches() works from OriginalGame(), and PatchedGame() and FileContent() work from Patches().
 * Make() writes all of it out and records the layout beside the directory; ReadLayout() reads that
 * record back in the form that Check() and Report::Lines() need. Add-on names are kept in lower
 * case and matched without regard to case.
 */
#include "gamedir.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

namespace gamedir {
namespace fs = std::filesystem;

namespace {

// Big enough that the last 1-based position, 131072 (0x20000), needs the third byte of a record's
// position field.
constexpr std::size_t kGameSize = 128 * 1024;

// std::mt19937's sequence is fixed by the standard, unlike the
// distributions, so raw draws keep every machine's sample identical.
constexpr std::uint32_t kGameSeed = 0x515A2000u;
// Each generator has its own seed, so a change in how many draws one of them makes does not shift
// the sequence of another.
constexpr std::uint32_t kPatchSeed = 0x515A0007u;
constexpr std::uint32_t kWadSeed = 0x515A0DADu;

// Takes the top 8 of a draw's 32 bits, so one byte costs exactly one draw.
std::uint8_t NextByte(std::mt19937& rng) { return static_cast<std::uint8_t>(rng() >> 24); }

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The size test has to come first: for a text shorter than the tail the subtraction would wrap
// around and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Record files hold 5-byte records: position, 4 bytes little-endian, then
// the value byte.
std::vector<std::uint8_t> Records(const StemPatch& patch, bool originals) {
  // Keeps the order of patch.bytes. Position 131072 with value 0x41 becomes 00 00 02 00 41; the
  // originals flag only chooses which value goes in the fifth byte, so a stem's two files list the
  // same positions.
  std::vector<std::uint8_t> out;
  for (const ChangedByte& b : patch.bytes) {
    const auto p = static_cast<std::uint32_t>(b.position);
    out.push_back(static_cast<std::uint8_t>(p));
    out.push_back(static_cast<std::uint8_t>(p >> 8));
    out.push_back(static_cast<std::uint8_t>(p >> 16));
    out.push_back(static_cast<std::uint8_t>(p >> 24));
    out.push_back(originals ? b.original : b.addOn);
  }
  return out;
}

// Expects a name already in lower case. "superu.qz" gives the "super" patch with *undo true,
// "superl.qz" the same patch with *undo false. For other names the result is null and *undo is not
// touched. The pointer leads into the static list of Patches(), so it stays valid.
const StemPatch* PatchOfFile(const std::string& lowerName, bool* undo) {
  for (const StemPatch& patch : Patches()) {
    if (lowerName == patch.stem + "u.qz") {
      *undo = true;
      return &patch;
    }
    if (lowerName == patch.stem + "l.qz") {
      *undo = false;
      return &patch;
    }
  }
  return nullptr;
}

// Replaces a file that already exists. The stream is closed before it is tested because buffered
// bytes may reach the disk only then, and a full disk would otherwise go unreported.
bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool ReadFile(const fs::path& path, std::vector<std::uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Both sides are lowered, so a layout that says "QZ.CFG" matches the list's "qz.cfg".
bool IsReadOnly(const Layout& layout, const std::string& name) {
  return std::any_of(layout.readOnly.begin(), layout.readOnly.end(),
                     [&](const std::string& r) { return Lower(r) == Lower(name); });
}

std::string NameOnDisk(const Layout& layout, const std::string& name) {
  return layout.upperCaseNames ? Upper(name) : name;
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace

// This order is also the order of the report: KeptFiles() and Check() both walk this list, which
// lets Check() compare their results as plain vectors. Entries must be lower case, since lowered
// names are looked up in it.
const std::vector<std::string>& AddOnFiles() {
  static const std::vector<std::string> names = {
      "qzr.exe",     "qzs.exe",      "doom2.com",   "qz.cfg",    "qz.bat",    "qz.sb",
      "1.ufo",       "2.ufo",        "3.ufo",       "4.ufo",     "readthis.now", "bloodl.qz",
      "bloodu.qz",   "lowgravl.qz",  "lowgravu.qz", "superl.qz", "superu.qz", "unliml.qz",
      "unlimu.qz",   "arnoldl.qz",   "minesl.qz",   "safel.qz",  "arnoldu.qz", "minesu.qz",
      "safeu.qz",    "uninstqz.exe", "qz.wad"};
  return names;
}

// The order in which the undo files are applied. It must agree with the order of the stems in
// Patches(), or shared bytes would not end on their original value.
const std::vector<std::string>& UndoPatchFiles() {
  static const std::vector<std::string> names = {"superu.qz",  "lowgravu.qz", "unlimu.qz", "bloodu.qz",
                                                 "arnoldu.qz", "minesu.qz",   "safeu.qz"};
  return names;
}

const std::vector<std::string>& ForeignFiles() {
  // "qz.cfg.old" shares its start with an add-on file: names are matched
  // whole, never as prefixes.
  static const std::vector<std::string> names = {"DOOM2.WAD", "qz.cfg.old"};
  return names;
}

const std::vector<std::uint8_t>& OriginalGame() {
  static const std::vector<std::uint8_t> game = [] {
    std::mt19937 rng(kGameSeed);
    std::vector<std::uint8_t> bytes(kGameSize);
    for (std::uint8_t& b : bytes) b = NextByte(rng);
    // Overwrites two bytes already drawn rather than skipping their draws. The executable
    // signature takes positions 1 and 2, which Patches() reserves.
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
  }();
  return game;
}

// Built once, in one fixed sequence of draws. Reordering the steps below, or adding a draw between
// them, changes the whole sample that follows.
const std::vector<StemPatch>& Patches() {
  static const std::vector<StemPatch> patches = [] {
    const std::vector<std::uint8_t>& game = OriginalGame();
    std::mt19937 rng(kPatchSeed);
    std::set<std::int32_t> used = {1, 2};  // the "MZ" stays as it is
    auto fresh = [&] {
      for (;;) {
        // Positions count from 1, so the remainder 0 to 131071 becomes 1 to 131072. A position
        // already in the set is drawn again, which keeps accidental overlaps out; the only shared
        // bytes are those added on purpose below.
        const auto position = static_cast<std::int32_t>(1 + rng() % game.size());
        if (used.insert(position).second) return position;
      }
    };
    const std::vector<std::string> stems = {"super", "lowgrav", "unlim", "blood", "arnold", "mines", "safe"};
    std::vector<std::vector<std::int32_t>> places(stems.size());
    for (std::size_t k = 0; k < stems.size(); ++k) {
      // The stems get 4, 7, 10, 13, 16, 19 and 22 bytes of their own, 91 in all. With two for each
      // of the six neighbouring pairs and one common to all, the patches touch 104 different
      // positions.
      const std::size_t count = 4 + 3 * k;
      // The first stem also changes the very last byte, where an off-by-one
      // in the position would land outside the file.
      if (k == 0) {
        // Entered in the used set before the first draw so that fresh() cannot hand it out again.
        // It counts as one of the first stem's four bytes.
        const auto last = static_cast<std::int32_t>(game.size());
        used.insert(last);
        places[k].push_back(last);
      }
      while (places[k].size() < count) places[k].push_back(fresh());
    }
    // A real install history overlaps: each two neighbours changed two
    // bytes both, and all seven changed one.
    for (std::size_t k = 0; k + 1 < stems.size(); ++k) {
      for (int shared = 0; shared < 2; ++shared) {
        const std::int32_t position = fresh();
        places[k].push_back(position);
        places[k + 1].push_back(position);
      }
    }
    // With this byte "super" lists 4 + 2 + 1 = 7 positions, "blood" 13 + 4 + 1 = 18 and "safe" 22
    // + 2 + 1 = 25.
    const std::int32_t everyone = fresh();
    for (std::vector<std::int32_t>& list : places) list.push_back(everyone);

    // Installed from the last stem to the first, each keeping in its undo
    // file the byte it found: on a shared byte, the undo file later in the
    // list holds the original.
    std::vector<std::uint8_t> current = game;
    std::vector<StemPatch> out(stems.size());
    // The test runs before the decrement, so the body sees k from 6 down to 0 and the unsigned
    // counter does not wrap inside the loop.
    for (std::size_t k = stems.size(); k-- > 0;) {
      out[k].stem = stems[k];
      for (const std::int32_t position : places[k]) {
        std::uint8_t& byte = current[static_cast<std::size_t>(position - 1)];
        // A non-zero xor is never a no-op: every listed byte really changes.
        const auto addOn = static_cast<std::uint8_t>(byte ^ (1 + rng() % 255));
        // The found byte must be recorded before the next line overwrites it, because byte refers
        // into current. Say the common byte is 10: "safe" saves 10 and writes 33, then "mines"
        // saves 33 and writes its own value. Applying the undo files in list order ends with
        // "safe" and so puts 10 back.
        out[k].bytes.push_back({position, byte, addOn});
        byte = addOn;
      }
    }
    return out;
  }();
  return patches;
}

std::vector<std::uint8_t> PatchedGame() {
  std::vector<std::uint8_t> game = OriginalGame();
  const std::vector<StemPatch>& patches = Patches();
  // Goes from the last stem to the first, as the installation did, so on a shared byte the earlier
  // stem in the list wins. Forward order would leave different values there.
  for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
    for (const ChangedByte& b : patch->bytes) game[static_cast<std::size_t>(b.position - 1)] = b.addOn;
  }
  return game;
}

// The same name gives the same bytes on each call, which is what lets Check() spot a changed file
// without a stored copy.
std::vector<std::uint8_t> FileContent(const std::string& name) {
  const std::string lower = Lower(name);
  bool undo = false;
  if (const StemPatch* patch = PatchOfFile(lower, &undo)) return Records(*patch, undo);
  if (lower == "doom2.wad") {
    std::mt19937 rng(kWadSeed);
    std::vector<std::uint8_t> wad = Bytes("IWAD");
    for (int i = 0; i < 8192; ++i) wad.push_back(NextByte(rng));
    return wad;
  }
  if (lower == "qz.cfg.old") return Bytes("; settings kept from before the add-on\r\nsound=1\r\nmusic=1\r\n");
  // The name is part of the text, so two of these files with swapped contents would both show as
  // changed.
  std::string text = EndsWith(lower, ".exe") ? "MZ" : "";
  text += "QZ add-on sample file " + lower + "\r\n";
  return Bytes(text);
}

bool IsUndoPatchFile(const std::string& name) {
  const auto& undo = UndoPatchFiles();
  return std::find(undo.begin(), undo.end(), Lower(name)) != undo.end();
}

std::vector<std::string> KeptFiles(const Layout& layout) {
  // Once an undo patch file stays, every one after it in the apply order
  // stays too, so that those left always restore the game exactly.
  std::set<std::string> kept;
  bool undoKept = false;
  // With bloodu.qz read-only, the flag turns on there and stays on: bloodu.qz, arnoldu.qz,
  // minesu.qz and safeu.qz are kept, while the three before them are not.
  for (const std::string& name : UndoPatchFiles()) {
    undoKept = undoKept || IsReadOnly(layout, name);
    if (undoKept) kept.insert(name);
  }
  std::vector<std::string> names;
  for (const std::string& name : AddOnFiles()) {
    if (IsReadOnly(layout, name) || kept.count(name) != 0) names.push_back(name);
  }
  return names;
}

fs::path OriginalCopyPath(const fs::path& dir) {
  fs::path p = dir.lexically_normal();
  // A path such as "sample/" has an empty last part, and without this step the copy would land
  // inside the directory as ".original.exe". It belongs beside it, as "sample.original.exe", where
  // Check() does not take it for an unexpected file.
  if (!p.has_filename()) p = p.parent_path();
  return p.string() + ".original.exe";
}

fs::path LayoutPath(const fs::path& dir) {
  fs::path p = dir.lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.string() + ".layout";
}

bool Make(const fs::path& dir, const Layout& layout, std::string* error) {
  // Names are checked before the disk is touched, so a mistyped one leaves nothing behind. A
  // failure further down leaves what was already written in place.
  for (const std::string& r : layout.readOnly) {
    const auto& names = AddOnFiles();
    if (std::find(names.begin(), names.end(), Lower(r)) == names.end()) {
      *error = r + " is not one of the add-on's files";
      return false;
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot make " + dir.string() + ": " + ec.message();
    return false;
  }
  // Anything already there would later be reported by Check() as a file that should not be there.
  if (!fs::is_empty(dir, ec) || ec) {
    *error = dir.string() + " is not an empty directory";
    return false;
  }
  if (!layout.withoutGame && !WriteFile(dir / "DOOM2.EXE", PatchedGame(), error)) return false;
  // Written even when the layout leaves out DOOM2.EXE.
  if (!WriteFile(OriginalCopyPath(dir), OriginalGame(), error)) return false;
  for (const std::string& name : ForeignFiles()) {
    if (!WriteFile(dir / name, FileContent(name), error)) return false;
  }
  for (const std::string& name : AddOnFiles()) {
    const fs::path path = dir / NameOnDisk(layout, name);
    if (!WriteFile(path, FileContent(name), error)) return false;
    // Permissions come after the content, since a read-only file could not be opened for writing.
    // The replace option takes away the owner's write bit too.
    if (IsReadOnly(layout, name)) {
      fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                      fs::perm_options::replace, ec);
      if (ec) {
        *error = "cannot make " + path.string() + " read-only: " + ec.message();
        return false;
      }
    }
  }
  // One setting to a line, for example "upper" and then "readonly qz.cfg". A default layout gives
  // an empty file, which ReadLayout() reads back as the default.
  std::ostringstream record;
  if (layout.upperCaseNames) record << "upper\n";
  if (layout.withoutGame) record << "nogame\n";
  for (const std::string& r : layout.readOnly) record << "readonly " << Lower(r) << "\n";
  const std::string text = record.str();
  return WriteFile(LayoutPath(dir), Bytes(text), error);
}

bool ReadLayout(const fs::path& dir, Layout* layout, std::string* error) {
  std::ifstream in(LayoutPath(dir));
  if (!in) {
    *error = "no " + LayoutPath(dir).string() + ": was " + dir.string() + " made by mkgame?";
    return false;
  }
  *layout = Layout{};
  std::string word;
  // Reads word by word, so line breaks do not matter. A "readonly" with no name after it fails the
  // second read and falls through to the error. On that error the layout holds whatever was read
  // before it.
  while (in >> word) {
    if (word == "upper") {
      layout->upperCaseNames = true;
    } else if (word == "nogame") {
      layout->withoutGame = true;
    } else if (word == "readonly" && in >> word) {
      layout->readOnly.push_back(word);
    } else {
      *error = "unreadable layout in " + LayoutPath(dir).string();
      return false;
    }
  }
  return true;
}

Report Check(const fs::path& dir, const Layout& layout) {
  Report report;
  // Name on disk by its lower-case form, as a case-blind file system finds it.
  std::map<std::string, std::string> present;
  std::error_code ec;
  // With the error code given, a directory that cannot be opened is walked as if it were empty
  // instead of throwing.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    present.emplace(Lower(name), name);
  }
  // Takes each file it finds out of the map, so what is left after the game, add-on and foreign
  // files have been asked for is what should not be there. The list of unexpected files must
  // therefore be filled last.
  auto take = [&](const std::string& name, std::vector<std::uint8_t>* bytes) {
    auto it = present.find(Lower(name));
    if (it == present.end()) return false;
    const bool read = ReadFile(dir / it->second, bytes);
    present.erase(it);
    return read;
  };

  std::vector<std::uint8_t> game;
  if (take("DOOM2.EXE", &game)) {
    std::vector<std::uint8_t> original;
    // The copy Make() saved is preferred; the generated image stands in when it cannot be read.
    if (!ReadFile(OriginalCopyPath(dir), &original)) original = OriginalGame();
    const std::size_t common = std::min(game.size(), original.size());
    // A difference in length counts as differing bytes: a game cut short by 2 bytes starts at 2,
    // and each mismatch in the common part adds one.
    report.differencesFromOriginal = std::max(game.size(), original.size()) - common;
    for (std::size_t i = 0; i < common; ++i) report.differencesFromOriginal += game[i] != original[i];
    if (report.differencesFromOriginal == 0) {
      report.game = GameState::Original;
    } else if (game == PatchedGame()) {
      report.game = GameState::AddOn;
    } else {
      report.game = GameState::Other;
    }
  }
  for (const std::string& name : AddOnFiles()) {
    std::vector<std::uint8_t> bytes;
    if (!take(name, &bytes)) {
      report.erased.push_back(name);
      continue;
    }
    report.remaining.push_back(name);
    if (bytes != FileContent(name)) report.changed.push_back(name);
  }
  for (const std::string& name : ForeignFiles()) {
    std::vector<std::uint8_t> bytes;
    if (!take(name, &bytes) || bytes != FileContent(name)) report.foreignChanged.push_back(name);
  }
  for (const auto& [lower, name] : present) report.unexpected.push_back(name);

  // Either good outcome needs this: a file of the add-on may be gone or still there, but one that
  // is there must have its own content.
  const bool othersFine = report.foreignChanged.empty() && report.unexpected.empty() && report.changed.empty();
  // Equality here depends on order as well as names. A read-only file that was erased fails the
  // test just as a leftover one does.
  if (othersFine && report.game == GameState::Original && report.remaining == KeptFiles(layout)) {
    report.outcome = Outcome::Uninstalled;
  } else if (othersFine && report.erased.empty() &&
             report.game == (layout.withoutGame ? GameState::Missing : GameState::AddOn)) {
    report.outcome = Outcome::Untouched;
  } else {
    report.outcome = Outcome::Broken;
  }
  return report;
}

std::vector<std::string> Report::Lines(const Layout& layout) const {
  std::vector<std::string> lines;
  switch (game) {
    case GameState::Original:
      lines.push_back("DOOM2.EXE: matches the original");
      break;
    case GameState::AddOn:
      lines.push_back("DOOM2.EXE: still has the add-on's bytes (" + std::to_string(differencesFromOriginal) +
                      " bytes differ from the original)");
      break;
    case GameState::Missing:
      lines.push_back("DOOM2.EXE: missing");
      break;
    case GameState::Other:
      lines.push_back("DOOM2.EXE: DIFFERS from the original in " + std::to_string(differencesFromOriginal) +
                      " bytes, and from the add-on's version too");
      break;
  }
  const std::size_t total = AddOnFiles().size();
  // Check() puts each add-on file in either erased or remaining, so the two sizes add up to this
  // total.
  if (erased.size() == total) {
    lines.push_back("erased: all " + std::to_string(total) + " of the add-on's files");
  } else if (erased.empty()) {
    lines.push_back("erased: none; all " + std::to_string(total) + " of the add-on's files are still there");
  } else {
    lines.push_back("erased (" + std::to_string(erased.size()) + "): " + Join(erased));
  }
  // A full list only says what "erased: none" already said.
  if (!remaining.empty() && (remaining.size() < total || !changed.empty())) {
    std::vector<std::string> marked;
    for (const std::string& name : remaining) {
      const bool isChanged = std::find(changed.begin(), changed.end(), name) != changed.end();
      // The two marks exclude each other: with bloodu.qz read-only, that file gets the first and
      // arnoldu.qz, kept because of it, gets the second.
      const bool keptAfter = !IsReadOnly(layout, name) && IsUndoPatchFile(name);
      marked.push_back(name + (IsReadOnly(layout, name) ? " (read-only)" : "") +
                       (keptAfter ? " (kept after a read-only undo file)" : "") + (isChanged ? " (CHANGED)" : ""));
    }
    lines.push_back("remaining (" + std::to_string(remaining.size()) + "): " + Join(marked));
  }
  if (foreignChanged.empty()) {
    lines.push_back("not the add-on's, left alone: " + Join(ForeignFiles()));
  } else {
    lines.push_back("not the add-on's, CHANGED or gone: " + Join(foreignChanged));
  }
  if (!unexpected.empty()) lines.push_back("new files that should not be there: " + Join(unexpected));
  switch (outcome) {
    case Outcome::Uninstalled:
      lines.push_back("verdict: uninstalled, as expected");
      break;
    case Outcome::Untouched:
      lines.push_back("verdict: left untouched, as expected after No or Esc");
      break;
    case Outcome::Broken:
      lines.push_back("verdict: NOT as expected");
      break;
  }
  return lines;
}

}  // namespace gamedir
