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
// Each page remembers the range of bytes stored in it. Pages go back to the
// file before their slot is taken by another page, at the end, and before
// any run-time stop, so that bytes already applied stay applied; a failing
// write-back is itself the stop and nothing further is written.
// 256 pages of 4 KiB hold a whole game executable; a larger file shares
// slots, which is slower but still exact.
constexpr int kPageShift = 12;
constexpr std::int64_t kPageBytes = std::int64_t{1} << kPageShift;
constexpr std::int64_t kPageSlots = 256;

// Page n lives in slot n mod 256 and the slots' bytes lie side by side, so
// pages next to each other in the file are next to each other in memory and
// move in one read or write rather than one each: system calls are what a
// small patch spends its time on.
// - A page missed while the slots around it are still free brings in as
//   much of the file as those slots take, in one read. A slot is free only
//   until its first use in a call, so no more than the cache's size is read
//   this way per call, and no page in use is ever pushed out for pages that
//   may never be touched.
// - Writing back all pages takes each run of slots that hold consecutive
//   pages in one write, from its first stored byte to its last. An unstored
//   byte in between holds what was read from the file, or a zero past its
//   old end where the gap would be zero anyway, so writing it changes
//   nothing; nothing past the last stored byte is written, so the file still
//   grows exactly to the furthest place named.
// - A page pushed out of its slot by another goes back alone, so that a file
//   larger than the cache costs no more than one page in and one out per
//   miss.
unsigned char PageBytes[kPageSlots * kPageBytes];

// Kept apart from the bytes, so that forgetting the pages at the start of a
// call touches these few bytes and not every page of the cache.
struct PageSlot {
  std::int64_t page;  // index of the page held, -1 for a free slot
  int firstStored;    // range of stored bytes; empty when first > last
  int lastStored;
};
PageSlot Slots[kPageSlots];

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

unsigned char* SlotBytes(std::int64_t slot) { return PageBytes + slot * kPageBytes; }

bool HoldsStored(const PageSlot& slot) { return slot.firstStored <= slot.lastStored; }

void ForgetStored(PageSlot& slot) {
  slot.firstStored = static_cast<int>(kPageBytes);
  slot.lastStored = -1;
}

void ForgetPages() {
  for (PageSlot& slot : Slots) {
    slot.page = -1;
    ForgetStored(slot);
  }
  ExeBytes = -1;
}

// Writes back slots first to last, which hold consecutive pages and have
// bytes stored in the first and the last. Returns 0, or the code of the
// failed step with *place naming it.
int WriteBack(std::int64_t first, std::int64_t last, const char** place) {
  const std::int64_t start = Slots[first].page * kPageBytes + Slots[first].firstStored;
  const std::int64_t end = Slots[last].page * kPageBytes + Slots[last].lastStored + 1;
  const unsigned char* bytes = SlotBytes(first) + Slots[first].firstStored;
  for (std::int64_t slot = first; slot <= last; ++slot) ForgetStored(Slots[slot]);
  if (const int code = DosSeek(Exe, start)) {
    *place = kSeeking;
    return code;
  }
  if (const int code = DosWrite(Exe, bytes, static_cast<std::size_t>(end - start))) {
    *place = kWriting;
    return code;
  }
  ExeBytes = std::max(ExeBytes, end);
  return 0;
}

int WriteBackAll(const char** place) {
  for (std::int64_t first = 0; first < kPageSlots; ++first) {
    if (!HoldsStored(Slots[first])) continue;
    std::int64_t last = first;
    for (std::int64_t next = first + 1;
         next < kPageSlots && Slots[next].page == Slots[first].page + (next - first); ++next) {
      if (HoldsStored(Slots[next])) last = next;
    }
    if (const int code = WriteBack(first, last, place)) return code;
    first = last;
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

// Brings the page into its slot, and with it any pages of the file whose
// slots around it are free.
void LoadPage(std::int64_t page) {
  const std::int64_t slot = page % kPageSlots;
  if (HoldsStored(Slots[slot])) {
    const char* place = nullptr;
    if (const int code = WriteBack(slot, slot, &place)) StopAtOnce(code, place, kGameExecutable);
  }
  // Until the read has filled it the slot holds no page: a stop on the way
  // must not write back what a failed read left in it.
  Slots[slot].page = -1;

  if (ExeBytes < 0) {
    if (const int code = DosFileSize(Exe, &ExeBytes)) {
      StopAfterWriteBack(code, kSizing, kGameExecutable);
    }
  }
  const std::int64_t slotZeroPage = page - slot;
  std::int64_t first = slot;
  std::int64_t last = slot;
  // A page past the end is zeros with nothing to read; a page the file has
  // bytes for widens the read over its free neighbours, as far as the file
  // reaches.
  if (page * kPageBytes < ExeBytes) {
    while (first > 0 && Slots[first - 1].page < 0) --first;
    while (last + 1 < kPageSlots && Slots[last + 1].page < 0 &&
           (slotZeroPage + last + 1) * kPageBytes < ExeBytes) {
      ++last;
    }
  }
  const std::int64_t start = (slotZeroPage + first) * kPageBytes;
  const std::int64_t length = (last - first + 1) * kPageBytes;
  const std::int64_t present = std::clamp<std::int64_t>(ExeBytes - start, 0, length);
  unsigned char* bytes = SlotBytes(first);
  if (present > 0) {
    if (const int code = DosSeek(Exe, start)) StopAfterWriteBack(code, kSeeking, kGameExecutable);
    if (const int code = DosRead(Exe, bytes, static_cast<std::size_t>(present))) {
      StopAfterWriteBack(code, kReading, kGameExecutable);
    }
  }
  std::memset(bytes + present, 0, static_cast<std::size_t>(length - present));
  for (std::int64_t taken = first; taken <= last; ++taken) Slots[taken].page = slotZeroPage + taken;
}

void StoreByte(std::int64_t offset, unsigned char value) {
  const std::int64_t page = offset >> kPageShift;
  const std::int64_t slot = page % kPageSlots;
  if (Slots[slot].page != page) LoadPage(page);
  PageSlot& held = Slots[slot];
  const int at = static_cast<int>(offset & (kPageBytes - 1));
  SlotBytes(slot)[at] = value;
  held.firstStored = std::min(held.firstStored, at);
  held.lastStored = std::max(held.lastStored, at);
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
