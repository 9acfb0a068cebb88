/*
 * Predicts a Yes run by replaying the undo records on a copy of the game's bytes in memory and
 * probing whether the add-on's files could be erased. CheckUninstall locks and reads the game,
 * then walks the undo files twice through ForEachRecord: the first pass settles which file has the
 * last word on a byte, and the second needs that finished to count overridden records. Stop
 * gathers failures along the way and keeps the first, which decides both the verdict and the
 * return value. The lock is held until the erase probes are over.
 */
#include "uninstall/check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "files/dos_files.h"
#include "files/run_time_stop.h"
#include "uninstall/undo_patch.h"
#include "uninstall/uninstall_run.h"

// The look is no part of a run and is not held to the run's fixed data: it
// keeps the game's bytes and a mark per byte of them, a few hundred KiB
// for a real DOOM2.EXE.

namespace {

constexpr std::size_t kBlockRecords = 4096;
// Wide enough for the longest name of the lists and its colon.
constexpr int kNameColumn = 14;
constexpr std::size_t kAddOnFiles = std::size(UninstallList);

// Works from the right, so the places still to come are not shifted by the commas already put in:
// 1234567 becomes 1234,567, then 1,234,567.
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return n < 0 ? "-" + digits : digits;
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

void Say(std::FILE* out, const char* name, const std::string& text) {
  const std::string label = std::string(name) + ":";
  std::fprintf(out, "%-*s %s\n", kNameColumn, label.c_str(), text.c_str());
}

std::string FoundAs(const char* name, const DosEntry& entry) {
  return std::strcmp(name, entry.name) == 0 ? std::string("found") : std::string("found as ") + entry.name;
}

// The run's first stop, which is the one it would end with.
struct Stop {
  int code = 0;
  std::string line;

  // Returns the text of this stop for its own report line, but keeps code and line from the first
  // call alone. Code 0 means that none is kept yet, so stopCode must not be 0.
  std::string At(int stopCode, const char* place, const char* file) {
    char text[512];
    RunTimeStopText(stopCode, place, file, text, sizeof text);
    if (code == 0) {
      code = stopCode;
      line = text;
    }
    return text;
  }
};

// The read flag tells an empty executable from one that could not be read. After a failed read,
// bytes may already have its full size without the file's contents, so the record passes test the
// flag first.
struct Game {
  bool read = false;
  std::vector<std::uint8_t> bytes;
};

struct UndoFile {
  bool found = false;
  DosEntry entry;
  std::int64_t bytes = 0;
  std::int64_t records = 0;
  std::int64_t ignored = 0;  // at position 0 or below: they name no byte
  // Both limits mean something only when records is greater than ignored.
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  std::int64_t pastEnd = 0;
  // This and overridden count records, not distinct bytes: a position named twice in one file can
  // count twice.
  std::int64_t held = 0;
  std::int64_t overridden = 0;
};

bool ReadGame(Game* game) {
  DosFile file;
  if (DosOpenForReading(GameExecutable, 1, &file) != 0) return false;
  std::int64_t size = 0;
  // Opened with a record size of 1, the file gives its size in bytes.
  bool ok = DosFileSize(file, &size) == 0;
  if (ok) {
    game->bytes.resize(static_cast<std::size_t>(size));
    ok = size == 0 || DosRead(file, game->bytes.data(), game->bytes.size()) == 0;
  }
  // DosClose stands first so that the file is closed even when sizing or reading failed.
  ok = DosClose(&file) == 0 && ok;
  game->read = ok;
  return ok;
}

// Calls each(record) for every record of the file, first to last; returns
// 0 or the code of the read that failed.
template <typename Each>
int ForEachRecord(const char* name, Each each) {
  DosFile file;
  // The record size given here makes DosFileSize and DosRead count in whole records; bytes after
  // the last whole one are not visited.
  if (const int code = DosOpenForReading(name, UndoPatchRecordBytes, &file)) return code;
  std::int64_t records = 0;
  int code = DosFileSize(file, &records);
  static unsigned char block[kBlockRecords * UndoPatchRecordBytes];
  while (code == 0 && records > 0) {
    // 10,000 records are read as 4,096, 4,096 and 1,808. If a later block fails, each has already
    // seen the records of the earlier ones.
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(records, kBlockRecords));
    code = DosRead(file, block, count);
    for (std::size_t i = 0; code == 0 && i < count; ++i) {
      each(DecodeUndoPatchRecord(block + i * UndoPatchRecordBytes));
    }
    records -= static_cast<std::int64_t>(count);
  }
  // The file is closed after a failed read too, and the read's code then takes precedence over
  // that of the close.
  const int closed = DosClose(&file);
  return code != 0 ? code : closed;
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

int CheckUninstall(std::FILE* out) {
  Stop stop;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  std::fprintf(out, "uninstqz --check in %s\n", ec ? "the current directory" : here.string().c_str());

  // --- The game executable, held against a run for as long as we look.
  Game game;
  DosFile lock;
  // Taken before the game is read. Without the lock the game stays unread, and the undo files are
  // still listed but not compared with it.
  const int locked = DosShareLock(GameExecutable, &lock);
  if (locked != 0) {
    const std::string why = locked == DosFileNotFound   ? "missing"
                            : locked == DosAccessDenied ? "cannot be read, or another run is under way"
                                                        : "cannot be opened";
    Say(out, GameExecutable, why + "; Yes would stop: " + stop.At(locked, RunUninstallLockingPlace, GameExecutable));
  } else {
    DosEntry entry;
    static_cast<void>(DosLookUp(GameExecutable, &entry));
    std::string text = FoundAs(GameExecutable, entry) + ", " + Plural(entry.size, "byte", "bytes");
    if (!ReadGame(&game)) text += ", cannot be read";
    if (const int code = DosProbeOpen(GameExecutable)) {
      text += ", cannot be written; Yes would stop: " + stop.At(code, RunUninstallLockingPlace, GameExecutable);
    } else {
      text += ", can be written";
    }
    Say(out, GameExecutable, text);
  }
  const std::int64_t gameSize = static_cast<std::int64_t>(game.bytes.size());

  // --- The undo patch files, first pass: what each holds, and the game as
  // the whole list would leave it.
  std::fprintf(out, "undo patch files, in the order Yes applies them:\n");
  UndoFile undo[std::size(UndoPatchList)];
  // Starts as the game and takes the records in list order, so where two files name the same byte
  // the later value remains.
  std::vector<std::uint8_t> after = game.bytes;
  // 0 means that no file names the byte. The index plus 1 has to fit in 8 bits, so the list may
  // hold at most 255 files.
  std::vector<std::uint8_t> lastFile(game.bytes.size(), 0);  // 1 + the index of the last file naming the byte
  std::int32_t grownTo = 0;
  std::size_t applied = 0;
  for (std::size_t k = 0; k < std::size(UndoPatchList); ++k) {
    const char* name = UndoPatchList[k];
    UndoFile& file = undo[k];
    // The same test ApplyUndoPatch makes, with the same outcome: a missing file is skipped, and
    // any other failure is a stop.
    const int code = TestUndoPatch(name);
    if (code == DosFileNotFound) {
      Say(out, name, "missing: skipped");
      continue;
    }
    if (code != 0) {
      Say(out, name, "cannot be opened; Yes would stop: " + stop.At(code, UndoPatchTestingPlace, name));
      continue;
    }
    static_cast<void>(DosLookUp(name, &file.entry));
    file.found = true;
    file.bytes = file.entry.size;
    const int read = ForEachRecord(name, [&](const UndoPatchRecord& record) {
      ++file.records;
      if (record.position <= 0) {
        ++file.ignored;
        return;
      }
      // The first usable record must set lowest outright, since its initial 0 is below every
      // usable position. With positions 0, 900 and 300, the second record makes 2 - 1 = 1 and sets
      // 900, then 300 replaces it.
      if (file.records - file.ignored == 1 || record.position < file.lowest) file.lowest = record.position;
      file.highest = std::max(file.highest, record.position);
      if (!game.read) return;
      // Positions count from 1. In a game of 100 bytes, position 100 is index 99, while 103 has no
      // place in the arrays and only raises grownTo to 103.
      if (record.position > gameSize) {
        ++file.pastEnd;
        grownTo = std::max(grownTo, record.position);
        return;
      }
      const auto place = static_cast<std::size_t>(record.position - 1);
      after[place] = record.value;
      lastFile[place] = static_cast<std::uint8_t>(k + 1);
    });
    if (read != 0) {
      // Keeps the second pass away from a file whose counts are incomplete.
      file.found = false;
      Say(out, name, "cannot be read; Yes would stop: " + stop.At(read, UndoPatchReadingPlace, name));
      continue;
    }
    ++applied;
  }

  // Second pass: what the game already holds, and what a later file
  // decides instead; then one or two lines a file.
  for (std::size_t k = 0; k < std::size(UndoPatchList); ++k) {
    UndoFile& file = undo[k];
    if (!file.found) continue;
    const char* name = UndoPatchList[k];
    if (game.read) {
      // The result can be dropped: the first pass has already read this file to its end and would
      // have reported a failure.
      static_cast<void>(ForEachRecord(name, [&](const UndoPatchRecord& record) {
        if (record.position <= 0 || record.position > gameSize) return;
        const auto place = static_cast<std::size_t>(record.position - 1);
        // Compared with the game as it is now, not with after, so the count does not depend on
        // what other undo files write.
        file.held += game.bytes[place] == record.value;
        // If the first and third files both name position 50, lastFile[49] is 3: the first file
        // counts it as overridden (3 > 1), the third does not (3 > 3 is false).
        file.overridden += lastFile[place] > k + 1;
      }));
    }
    std::string text = FoundAs(name, file.entry) + ", " + Plural(file.records, "record", "records");
    if (const std::int64_t trailing = file.bytes % UndoPatchRecordBytes) {
      text += " (" + Plural(trailing, "trailing byte", "trailing bytes") + " ignored)";
    }
    if (file.ignored > 0) text += ", " + Grouped(file.ignored) + " at position 0 or below (ignored)";
    if (file.records > file.ignored) {
      text += ", positions " + Grouped(file.lowest) + " to " + Grouped(file.highest);
    }
    Say(out, name, text);
    if (!game.read || file.records == file.ignored) continue;
    std::string more = "DOOM2.EXE holds " + Grouped(file.held) + " of its bytes already";
    if (file.overridden > 0) more += ", a later undo file decides " + Grouped(file.overridden);
    if (file.pastEnd > 0) {
      // Since positions count from 1, the highest one is also the size the file would grow to.
      more += ", " + Grouped(file.pastEnd) + " past the end would grow DOOM2.EXE to " +
              Grouped(file.highest) + " bytes";
    }
    Say(out, name, more);
  }

  // --- The add-on's files, in the order Yes erases them: the undo patch
  // files last, and once one stays, those after it stay too.
  std::fprintf(out, "the add-on's files, in the order Yes erases them:\n");
  // The map sorts by reason, so the verdict lists reasons alphabetically, with the names under
  // each in erase order.
  std::map<std::string, std::vector<std::string>> staying;  // why -> names as found
  std::size_t erased = 0;
  std::size_t stayed = 0;
  const char* undoStaying = nullptr;
  ForEachInEraseOrder([&](const char* name) {
    DosEntry entry;
    const int found = DosLookUp(name, &entry);
    if (found == DosFileNotFound) {
      Say(out, name, "missing");
      return true;
    }
    const std::string as = found == 0 ? FoundAs(name, entry) : std::string("cannot be looked up");
    // When the lookup failed, entry is not relied on and the list's own name stands in.
    const std::string onDisk = found == 0 ? entry.name : name;
    std::string why;
    // Comes before the probe: once one undo file stays, the later ones stay whether or not they
    // could be erased.
    if (IsUndoPatchFile(name) && undoStaying != nullptr) {
      why = std::string("kept after ") + undoStaying;
    } else if (found != 0) {
      why = "cannot be looked up";
    } else if (const int code = DosProbeErase(name)) {
      // What the entry shows is tried before the probe's code, so a read-only file is called that
      // even when the code is DosAccessDenied.
      why = entry.readOnly                       ? "read-only"
            : !entry.isFile && !entry.isLink     ? "not a file"
            : code == DosAccessDenied            ? "access denied"
                                                 : "cannot be erased (" + std::to_string(code) + ")";
    }
    if (why.empty()) {
      ++erased;
      Say(out, name, as + ", would be erased");
      return true;
    }
    ++stayed;
    // Set once, so every later undo file names the first one that stayed as its reason.
    if (IsUndoPatchFile(name) && undoStaying == nullptr) undoStaying = name;
    staying[why].push_back(onDisk);
    Say(out, name, as + ", would stay (" + why + ")");
    // The look goes on past a file that stays, to say why each stays.
    return true;
  });
  // Released only after the erase probes, and only if it was obtained.
  if (locked == 0) static_cast<void>(DosUnlock(&lock));

  // --- The verdict.
  std::string verdict;
  if (stop.code != 0) {
    verdict = "Yes would stop: " + stop.line;
  } else {
    std::int64_t restored = 0;
    // Compares the end result with the start, so a byte written by several files counts once at
    // most, and one that ends up with its present value not at all. Growth is outside both arrays
    // and is judged through grownTo.
    for (std::size_t i = 0; i < after.size(); ++i) restored += after[i] != game.bytes[i];
    const bool grows = grownTo > gameSize;
    std::string erasing = "erase " + Grouped(static_cast<std::int64_t>(erased)) + " of the add-on's " +
                          Grouped(static_cast<std::int64_t>(kAddOnFiles)) + " files";
    if (stayed > 0) {
      std::string why;
      for (const auto& [reason, names] : staying) why += (why.empty() ? "" : "; ") + reason + ": " + Join(names);
      erasing += "; " + Grouped(static_cast<std::int64_t>(stayed)) + " would stay (" + why + ")";
    }
    // Tested first because with no undo file applied nothing differs either, and the next branch
    // would claim that the undo data is already in place.
    if (applied == 0) {
      verdict = "No undo patch file is here, so Yes would restore nothing; it would " + erasing + ".";
    } else if (restored == 0 && !grows) {
      verdict = "DOOM2.EXE already holds every byte of the undo data; Yes would " + erasing + ".";
    } else {
      verdict = "Yes would restore " + Plural(restored, "byte", "bytes") + " of DOOM2.EXE from " +
                Plural(static_cast<std::int64_t>(applied), "undo file", "undo files");
      if (grows) verdict += ", grow it from " + Grouped(gameSize) + " to " + Grouped(grownTo) + " bytes,";
      verdict += " and " + erasing + ".";
    }
  }
  std::fprintf(out, "verdict: %s\n", verdict.c_str());
  return stop.code;
}
