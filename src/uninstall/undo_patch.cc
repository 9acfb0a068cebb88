#include "uninstall/undo_patch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "files/dos_files.h"
#include "files/run_time_stop.h"

namespace {

constexpr int kRecordBytes = UndoPatchRecordBytes;

// Records are read a block at a time, so memory stays the same whatever
// the size of the patch file; the two calls each record costs outweigh one
// read per block many times over.
constexpr std::size_t kBlockRecords = 1024;
unsigned char RecordBlock[kBlockRecords * kRecordBytes];

DosFile Exe;
DosFile Patch;

constexpr const char* kOpening = "ApplyUndoPatch opening";
constexpr const char* kTesting = UndoPatchTestingPlace;
constexpr const char* kSizing = "ApplyUndoPatch sizing";
constexpr const char* kSeeking = "ApplyUndoPatch seeking";
constexpr const char* kReading = UndoPatchReadingPlace;
constexpr const char* kWriting = "ApplyUndoPatch writing";
constexpr const char* kClosing = "ApplyUndoPatch closing";

UndoPatchRecord RecordOfBlock(std::size_t index) { return DecodeUndoPatchRecord(RecordBlock + index * kRecordBytes); }

void ApplyRecords(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const UndoPatchRecord record = RecordOfBlock(i);
    // Position 0 and the negative ones would seek before the start of the
    // file: they name no byte of it.
    if (record.position <= 0) continue;
    if (const int code = DosSeek(Exe, std::int64_t{record.position} - 1)) {
      RunTimeStop(code, kSeeking, GameExecutable);
    }
    if (const int code = DosWrite(Exe, &record.value, 1)) RunTimeStop(code, kWriting, GameExecutable);
  }
}

}  // namespace

UndoPatchRecord DecodeUndoPatchRecord(const unsigned char* bytes) {
  const std::uint32_t raw = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                            std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  const std::int64_t position =
      raw < 0x80000000u ? std::int64_t{raw} : std::int64_t{raw} - (std::int64_t{1} << 32);
  return {static_cast<std::int32_t>(position), bytes[4]};
}

int TestUndoPatch(const char* patchName) {
  DosFile file;
  const int code = DosOpenForReading(patchName, kRecordBytes, &file);
  return code != 0 ? code : DosClose(&file);
}

void ApplyUndoPatch(const char* patchName) {
  if (const int code = DosOpen(GameExecutable, 1, &Exe)) RunTimeStop(code, kOpening, GameExecutable);

  // Only a patch file that is not there is skipped. One that is there but
  // cannot be opened now (too many open files, no access, a failing disk or
  // directory) still holds bytes the executable needs: passing over it
  // would end the run as a success with those bytes missing.
  const int test = TestUndoPatch(patchName);
  if (test == DosFileNotFound) {
    if (const int code = DosClose(&Exe)) RunTimeStop(code, kClosing, GameExecutable);
    return;
  }
  if (test != 0) RunTimeStop(test, kTesting, patchName);

  if (const int code = DosOpenForReading(patchName, kRecordBytes, &Patch)) {
    RunTimeStop(code, kOpening, patchName);
  }
  std::int64_t records = 0;
  if (const int code = DosFileSize(Patch, &records)) RunTimeStop(code, kSizing, patchName);

  while (records > 0) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(records, static_cast<std::int64_t>(kBlockRecords)));
    if (const int code = DosRead(Patch, RecordBlock, count)) RunTimeStop(code, kReading, patchName);
    ApplyRecords(count);
    records -= static_cast<std::int64_t>(count);
  }

  if (const int code = DosClose(&Patch)) RunTimeStop(code, kClosing, patchName);
  if (const int code = DosClose(&Exe)) RunTimeStop(code, kClosing, GameExecutable);
}
