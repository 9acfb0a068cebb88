/*
 * Carries out the DOS file services by wrapping each platform call in an operation count and a
 * finish. A counted service asks CountFileOperation for a fault, turns a nonzero one into a DOS
 * code or hands it down to the platform, and returns its result through FinishFileOperation. Reads
 * and writes also turn records into bytes here, so the platform's transfer loops deal in bytes
 * alone. No state is kept in these functions; the open handle lives in the caller's DosFile.
 */
#include "files/dos_files.h"

#include <cstdint>

#include "files/operation_seam.h"
#include "files/platform_files.h"

// Every service passes through the fault seam the same way on every
// platform; what the system is asked is the platform's own (platform_files.h).

using files_platform::Kind;
using files_platform::InjectedCode;
using files_platform::kDiskWriteError;
using files_platform::kShortRead;
using files_platform::kShortWrite;

namespace {

// Fails on a record size below 1, which would divide by zero or turn into a huge unsigned number
// in the next test, and on a product too large for size_t. Dividing the limit keeps the test
// itself from wrapping.
bool ByteCount(const DosFile& file, std::size_t count, std::size_t* bytes) {
  if (file.recordSize < 1) return false;
  const auto size = static_cast<std::size_t>(file.recordSize);
  if (count > SIZE_MAX / size) return false;
  *bytes = count * size;
  return true;
}

// fault: the seam's; a short transfer moves the first half of the bytes.
int Read(const DosFile& file, void* records, std::size_t count, int fault) {
  // A short transfer goes on, as it must really move bytes; other faults return with the file
  // position untouched.
  if (fault != 0 && fault != kShortTransfer) return InjectedCode(fault, Kind::Read);
  std::size_t bytes = 0;
  if (!ByteCount(file, count, &bytes)) return kShortRead;
  auto* data = static_cast<unsigned char*>(records);
  if (fault == kShortTransfer) {
    // With 3 records of 128 bytes, 192 of the 384 are read: one and a half records are in the
    // buffer and the position has moved past them. A real error on the way wins over the
    // short-read code.
    const int code = files_platform::ReadFully(file, data, bytes / 2);
    return code != 0 ? code : kShortRead;
  }
  return files_platform::ReadFully(file, data, bytes);
}

int Write(const DosFile& file, const void* records, std::size_t count, int fault) {
  if (fault != 0 && fault != kShortTransfer) return InjectedCode(fault, Kind::Write);
  std::size_t bytes = 0;
  // A size that cannot be computed is reported as a short write, before any byte goes out.
  if (!ByteCount(file, count, &bytes)) return kShortWrite;
  const auto* data = static_cast<const unsigned char*>(records);
  if (fault == kShortTransfer) {
    const int code = files_platform::WriteFully(file, data, bytes / 2);
    return code != 0 ? code : kShortWrite;
  }
  return files_platform::WriteFully(file, data, bytes);
}


// Both opens, and both locks, are one operation each to the seam.
int OpenFor(files_platform::Access access, const char* name, int recordSize, DosFile* file) {
  *file = DosFile{};
  // The handle is reset first, so a failed open leaves it closed; one still open in it would be
  // lost, not closed.
  if (const int fault = CountFileOperation(FileOperation::Open, name)) {
    return FinishFileOperation(InjectedCode(fault, Kind::Other));
  }
  return FinishFileOperation(files_platform::Open(name, recordSize, access, file));
}

int LockAs(files_platform::LockKind kind, const char* name, DosFile* lock) {
  *lock = DosFile{};
  if (const int fault = CountFileOperation(FileOperation::Lock, name)) {
    return FinishFileOperation(InjectedCode(fault, Kind::Other));
  }
  return FinishFileOperation(files_platform::Lock(name, kind, lock));
}

}  // namespace

int DosOpen(const char* name, int recordSize, DosFile* file) {
  return OpenFor(files_platform::Access::ReadWrite, name, recordSize, file);
}

int DosOpenForReading(const char* name, int recordSize, DosFile* file) {
  return OpenFor(files_platform::Access::Read, name, recordSize, file);
}

int DosFileSize(const DosFile& file, std::int64_t* records) {
  *records = 0;
  if (const int fault = CountFileOperation(FileOperation::Size)) {
    // Kind::Read makes a fault without a DOS meaning 100 here, where a seek gives 5.
    return FinishFileOperation(InjectedCode(fault, Kind::Read));
  }
  return FinishFileOperation(files_platform::FileSize(file, records));
}

int DosSeek(const DosFile& file, std::int64_t record) {
  if (const int fault = CountFileOperation(FileOperation::Seek)) {
    return FinishFileOperation(InjectedCode(fault, Kind::Other));
  }
  return FinishFileOperation(files_platform::Seek(file, record));
}

int DosRead(const DosFile& file, void* records, std::size_t count) {
  const int fault = CountFileOperation(FileOperation::Read);
  return FinishFileOperation(Read(file, records, count, fault));
}

int DosWrite(const DosFile& file, const void* records, std::size_t count) {
  const int fault = CountFileOperation(FileOperation::Write);
  return FinishFileOperation(Write(file, records, count, fault));
}

int DosClose(DosFile* file) {
  const int fault = CountFileOperation(FileOperation::Close);
  // The fault goes down with the call because the handle must be released even when a failure is
  // injected.
  return FinishFileOperation(files_platform::Close(file, fault));
}

int DosErase(const char* name) {
  const int fault = CountFileOperation(FileOperation::Erase, name);
  return FinishFileOperation(files_platform::Erase(name, fault));
}

int DosLock(const char* name, DosFile* lock) { return LockAs(files_platform::LockKind::Exclusive, name, lock); }

int DosShareLock(const char* name, DosFile* lock) { return LockAs(files_platform::LockKind::Shared, name, lock); }

// What only looks is no operation of a run: the seam does not count it.
int DosLookUp(const char* name, DosEntry* entry) {
  *entry = DosEntry{};
  return files_platform::LookUp(name, entry);
}

int DosProbeOpen(const char* name) { return files_platform::ProbeOpen(name); }

int DosProbeErase(const char* name) { return files_platform::ProbeErase(name); }

int DosFlush(const DosFile& file) {
  // The fault's own number is dropped, as a failed flush has just one code.
  if (CountFileOperation(FileOperation::Flush) != 0) return FinishFileOperation(kDiskWriteError);
  return FinishFileOperation(files_platform::Flush(file));
}

int DosFlushDirectory() {
  if (CountFileOperation(FileOperation::FlushDirectory) != 0) return FinishFileOperation(kDiskWriteError);
  return FinishFileOperation(files_platform::FlushDirectory());
}

int DosUnlock(DosFile* lock) {
  const int fault = CountFileOperation(FileOperation::Unlock);
  // As in DosClose, an injected failure must still give up the lock.
  return FinishFileOperation(files_platform::Unlock(lock, fault));
}
