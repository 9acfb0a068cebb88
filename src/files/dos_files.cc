#include "files/dos_files.h"

#include "files/operation_seam.h"
#include "files/platform_files.h"

// Every service passes through the fault seam the same way on every
// platform; what the system is asked is the platform's own (platform_files.h).

using files_platform::Kind;
using files_platform::InjectedCode;
using files_platform::kDiskWriteError;

int DosOpen(const char* name, int recordSize, DosFile* file) {
  *file = DosFile{};
  if (const int fault = CountFileOperation(FileOperation::Open, name)) {
    return FinishFileOperation(InjectedCode(fault, Kind::Other));
  }
  return FinishFileOperation(files_platform::Open(name, recordSize, file));
}

int DosFileSize(const DosFile& file, std::int64_t* records) {
  *records = 0;
  if (const int fault = CountFileOperation(FileOperation::Size)) {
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
  return FinishFileOperation(files_platform::Read(file, records, count, fault));
}

int DosWrite(const DosFile& file, const void* records, std::size_t count) {
  const int fault = CountFileOperation(FileOperation::Write);
  return FinishFileOperation(files_platform::Write(file, records, count, fault));
}

int DosClose(DosFile* file) {
  const int fault = CountFileOperation(FileOperation::Close);
  return FinishFileOperation(files_platform::Close(file, fault));
}

int DosErase(const char* name) {
  if (const int fault = CountFileOperation(FileOperation::Erase, name)) {
    return FinishFileOperation(InjectedCode(fault, Kind::Other));
  }
  return FinishFileOperation(files_platform::Erase(name));
}

int DosLock(const char* name, DosFile* lock) {
  *lock = DosFile{};
  if (const int fault = CountFileOperation(FileOperation::Lock, name)) {
    return FinishFileOperation(InjectedCode(fault, Kind::Other));
  }
  return FinishFileOperation(files_platform::Lock(name, lock));
}

int DosFlush(const DosFile& file) {
  if (CountFileOperation(FileOperation::Flush) != 0) return FinishFileOperation(kDiskWriteError);
  return FinishFileOperation(files_platform::Flush(file));
}

int DosUnlock(DosFile* lock) {
  const int fault = CountFileOperation(FileOperation::Unlock);
  return FinishFileOperation(files_platform::Unlock(lock, fault));
}
