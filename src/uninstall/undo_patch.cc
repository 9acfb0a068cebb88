#include "uninstall/undo_patch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/dos_files.h"
#include "files/run_time_stop.h"

namespace {

constexpr const char* kGameExecutable = "DOOM2.EXE";
constexpr int kRecordBytes = 5;

// Records are read a block at a time; memory stays the same whatever the
// size of the patch file.
constexpr std::size_t kBlockRecords = 8192;
unsigned char RecordBlock[kBlockRecords * kRecordBytes];

// The bytes go into the executable through a write-back cache of its pages
// rather than one seek and one write each: a patch may hold a record for
// every byte, and a system call per record would make restoring a large
// one slow. The file ends up as the writes one by one would leave it:
// - a page is read in before its first byte is stored, so the untouched
//   bytes between two stored ones are written back as they were;
// - a page past the end starts out as zeros, which is what the file system
//   puts in a gap, and only up to its last stored byte is written, so the
//   file grows exactly to the furthest place named;
// - records are stored in file order, so the later of two for a place wins.
// Each page remembers the range of bytes stored in it, and only that range
// is written back: before its slot is taken by another page, at the end,
// and before any run-time stop, so that bytes already applied stay applied.
// A failing write-back is itself the stop and nothing further is written.
// 256 pages of 4 KiB hold a whole game executable; a larger file shares
// slots, which is slower but still exact.
constexpr int kPageShift = 12;
constexpr std::int64_t kPageBytes = std::int64_t{1} << kPageShift;
constexpr std::int64_t kPageSlots = 256;

struct CachedPage {
  std::int64_t page;  // index of the page held, -1 for none
  int firstStored;    // range of stored bytes; empty when first > last
  int lastStored;
  unsigned char bytes[kPageBytes];
};
CachedPage Pages[kPageSlots];

DosFile Exe;
DosFile Patch;
// The executable's size as written so far; -1 until it is first needed.
std::int64_t ExeBytes;

constexpr const char* kOpening = "ApplyUndoPatch opening";
constexpr const char* kSizing = "ApplyUndoPatch sizing";
constexpr const char* kSeeking = "ApplyUndoPatch seeking";
constexpr const char* kReading = "ApplyUndoPatch reading";
constexpr const char* kWriting = "ApplyUndoPatch writing";
constexpr const char* kClosing = "ApplyUndoPatch closing";

void ForgetPages() {
  for (CachedPage& slot : Pages) {
    slot.page = -1;
    slot.firstStored = static_cast<int>(kPageBytes);
    slot.lastStored = -1;
  }
  ExeBytes = -1;
}

// Returns 0, or the code of the failed step with *place naming it.
int WriteBack(CachedPage& slot, const char** place) {
  if (slot.firstStored > slot.lastStored) return 0;
  const std::int64_t start = slot.page * kPageBytes + slot.firstStored;
  const auto length = static_cast<std::size_t>(slot.lastStored - slot.firstStored + 1);
  const unsigned char* bytes = slot.bytes + slot.firstStored;
  slot.firstStored = static_cast<int>(kPageBytes);
  slot.lastStored = -1;
  if (const int code = DosSeek(Exe, start)) {
    *place = kSeeking;
    return code;
  }
  if (const int code = DosWrite(Exe, bytes, length)) {
    *place = kWriting;
    return code;
  }
  ExeBytes = std::max(ExeBytes, start + static_cast<std::int64_t>(length));
  return 0;
}

int WriteBackAll(const char** place) {
  for (CachedPage& slot : Pages) {
    if (const int code = WriteBack(slot, place)) return code;
  }
  return 0;
}

[[noreturn]] void StopAtOnce(int code, const char* place, const char* fileName) {
  RunTimeStop(code, place, fileName);
}

// For a failure that is not a write-back's own: what is stored goes to the
// file first. Should that fail too, the first failure is still the one told.
[[noreturn]] void StopAfterWriteBack(int code, const char* place, const char* fileName) {
  const char* ignored = nullptr;
  WriteBackAll(&ignored);
  RunTimeStop(code, place, fileName);
}

CachedPage& LoadPage(std::int64_t page) {
  CachedPage& slot = Pages[page % kPageSlots];
  const char* place = nullptr;
  if (const int code = WriteBack(slot, &place)) StopAtOnce(code, place, kGameExecutable);
  slot.page = -1;

  if (ExeBytes < 0) {
    if (const int code = DosFileSize(Exe, &ExeBytes)) {
      StopAfterWriteBack(code, kSizing, kGameExecutable);
    }
  }
  const std::int64_t start = page * kPageBytes;
  const std::int64_t present = std::clamp<std::int64_t>(ExeBytes - start, 0, kPageBytes);
  if (present > 0) {
    if (const int code = DosSeek(Exe, start)) StopAfterWriteBack(code, kSeeking, kGameExecutable);
    if (const int code = DosRead(Exe, slot.bytes, static_cast<std::size_t>(present))) {
      StopAfterWriteBack(code, kReading, kGameExecutable);
    }
  }
  std::memset(slot.bytes + present, 0, static_cast<std::size_t>(kPageBytes - present));
  slot.page = page;
  return slot;
}

void StoreByte(std::int64_t offset, unsigned char value) {
  const std::int64_t page = offset >> kPageShift;
  CachedPage* slot = &Pages[page % kPageSlots];
  if (slot->page != page) slot = &LoadPage(page);
  const int at = static_cast<int>(offset & (kPageBytes - 1));
  slot->bytes[at] = value;
  slot->firstStored = std::min(slot->firstStored, at);
  slot->lastStored = std::max(slot->lastStored, at);
}

struct UndoPatchRecord {
  std::int32_t position;  // counted from 1
  std::uint8_t value;
};

UndoPatchRecord RecordOfBlock(std::size_t index) {
  const unsigned char* bytes = RecordBlock + index * kRecordBytes;
  const std::uint32_t raw = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                            std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  const std::int64_t position =
      raw < 0x80000000u ? std::int64_t{raw} : std::int64_t{raw} - (std::int64_t{1} << 32);
  return {static_cast<std::int32_t>(position), bytes[4]};
}

void ApplyRecords(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const UndoPatchRecord record = RecordOfBlock(i);
    // Position 0 and the negative ones would seek before the start of the
    // file: they name no byte of it.
    if (record.position <= 0) continue;
    StoreByte(std::int64_t{record.position} - 1, record.value);
  }
}

}  // namespace

void ApplyUndoPatch(const char* patchName) {
  ForgetPages();
  if (const int code = DosOpen(kGameExecutable, 1, &Exe)) StopAtOnce(code, kOpening, kGameExecutable);

  // A patch file that is missing or may not be written is simply not ours
  // to apply.
  if (DosOpen(patchName, kRecordBytes, &Patch) != 0 || DosClose(&Patch) != 0) {
    if (const int code = DosClose(&Exe)) StopAtOnce(code, kClosing, kGameExecutable);
    return;
  }

  if (const int code = DosOpen(patchName, kRecordBytes, &Patch)) StopAtOnce(code, kOpening, patchName);
  std::int64_t records = 0;
  if (const int code = DosFileSize(Patch, &records)) StopAtOnce(code, kSizing, patchName);

  while (records > 0) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(records, static_cast<std::int64_t>(kBlockRecords)));
    if (const int code = DosRead(Patch, RecordBlock, count)) {
      StopAfterWriteBack(code, kReading, patchName);
    }
    ApplyRecords(count);
    records -= static_cast<std::int64_t>(count);
  }

  const char* place = nullptr;
  if (const int code = WriteBackAll(&place)) StopAtOnce(code, place, kGameExecutable);
  if (const int code = DosClose(&Patch)) StopAtOnce(code, kClosing, patchName);
  if (const int code = DosClose(&Exe)) StopAtOnce(code, kClosing, kGameExecutable);
}
