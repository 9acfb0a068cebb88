#include "files/dos_files.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/operation_seam.h"
#include "files/platform_files.h"

namespace files_platform {

constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;

// The lock is one byte at 2^62: past any byte a record can name (their
// positions are 32-bit), so the lock holds up nobody's reads and writes,
// which Windows would otherwise refuse on a locked range.
constexpr DWORD kLockOffsetHigh = 0x40000000;
constexpr DWORD kLockOffsetLow = 0;
constexpr DWORD kLockLength = 1;


int DosCode(DWORD err, Kind kind) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return 3;
    case ERROR_TOO_MANY_OPEN_FILES:
      return 4;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return 5;
    case ERROR_INVALID_HANDLE:
      return 6;
    default:
      break;
  }
  // ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL, device errors and the rest:
  // the disk failed the transfer.
  switch (kind) {
    case Kind::Read:
      return 100;
    case Kind::Write:
      return 101;
    case Kind::Other:
      break;
  }
  return 5;
}

int LastCode(Kind kind) { return DosCode(GetLastError(), kind); }

int InjectedCode(int fault, Kind kind) {
  return DosCode(fault == kShortTransfer ? ERROR_IO_DEVICE : static_cast<DWORD>(fault), kind);
}

// A name of the current directory itself: no drive, no folder, no wildcard,
// nothing Windows would take as a stream. How the name is matched (case,
// trailing dots) is left to Windows.
bool IsPlainName(const char* name) {
  return *name != '\0' && std::strpbrk(name, "\\/:*?\"<>|") == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// The attributes that keep a file from being used: a folder never is, and
// a read-only file only for reading.
DWORD Refused(Access use) {
  return use == Access::Read ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
}

// Only a file on a disk may be opened or erased, and only one without the
// read-only attribute written or erased: a name such as nul.qz opens a
// device, and wine run by root would write to a read-only file, which
// Windows never does.
int MayUse(HANDLE handle, Access use) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastCode(Kind::Other);
  if ((info.dwFileAttributes & Refused(use)) != 0) return kAccessDenied;
  return 0;
}

// Opens the file `name` with the given access after the checks above, which
// are made once before (so that a read-only file is never opened for
// writing) and again on the handle (which is the one that counts).
int OpenChecked(const char* name, Access use, DWORD access, DWORD share, DWORD flags, HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  if (!IsPlainName(name)) return kPathNotFound;
  // Here Windows searches the directory for the name. A search that fails
  // comes back as access denied or a device error, both 5: never as not
  // found, for a file that may well be there.
  if (TakeDirectorySearchFault() != 0) return kAccessDenied;
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastCode(Kind::Other);
  if ((attributes & Refused(use)) != 0) return kAccessDenied;
  const HANDLE opened = CreateFileA(name, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastCode(Kind::Other);
  if (const int code = MayUse(opened, use)) {
    CloseHandle(opened);
    return code;
  }
  *handle = opened;
  return 0;
}

// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kMaxChunk = 1u << 30;

DWORD Chunk(std::size_t bytes) { return static_cast<DWORD>(bytes < kMaxChunk ? bytes : kMaxChunk); }

int ReadFully(const DosFile& file, unsigned char* data, std::size_t bytes) {
  const HANDLE handle = file.handle;
  while (bytes > 0) {
    DWORD n = 0;
    if (!ReadFile(handle, data, Chunk(bytes), &n, nullptr)) return LastCode(Kind::Read);
    if (n == 0) return kShortRead;
    data += n;
    bytes -= n;
  }
  return 0;
}

int WriteFully(const DosFile& file, const unsigned char* data, std::size_t bytes) {
  const HANDLE handle = file.handle;
  while (bytes > 0) {
    DWORD n = 0;
    if (!WriteFile(handle, data, Chunk(bytes), &n, nullptr)) return LastCode(Kind::Write);
    if (n == 0) return kShortWrite;
    data += n;
    bytes -= n;
  }
  return 0;
}


int Open(const char* name, int recordSize, Access access, DosFile* file) {
  if (recordSize < 1) return kAccessDenied;
  HANDLE handle;
  const DWORD wanted = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  if (const int code = OpenChecked(name, access, wanted, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   FILE_ATTRIBUTE_NORMAL, &handle)) {
    return code;
  }
  file->handle = handle;
  file->recordSize = recordSize;
  return 0;
}

int FileSize(const DosFile& file, std::int64_t* records) {
  if (file.recordSize < 1) return kInvalidHandle;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.handle, &size)) return LastCode(Kind::Read);
  *records = size.QuadPart / file.recordSize;
  return 0;
}

int Seek(const DosFile& file, std::int64_t record) {
  if (file.recordSize < 1) return kInvalidHandle;
  if (record < 0 || record > INT64_MAX / file.recordSize) return DosCode(ERROR_NEGATIVE_SEEK, Kind::Other);
  LARGE_INTEGER offset;
  offset.QuadPart = record * file.recordSize;
  if (!SetFilePointerEx(file.handle, offset, nullptr, FILE_BEGIN)) return LastCode(Kind::Other);
  return 0;
}

// The handle is released whatever CloseHandle reports; an injected fault
// releases it too.
int Close(DosFile* file, int fault) {
  const HANDLE handle = file->handle;
  *file = DosFile{};
  if (handle == nullptr) return fault != 0 ? InjectedCode(fault, Kind::Write) : kInvalidHandle;
  const BOOL closed = CloseHandle(handle);
  if (fault != 0) return InjectedCode(fault, Kind::Write);
  return closed ? 0 : LastCode(Kind::Write);
}

int Erase(const char* name) {
  // Erased through the handle that was checked, so nothing else can take
  // the name's place in between; a link goes itself, not what it points to.
  HANDLE handle;
  if (const int code = OpenChecked(name, Access::ReadWrite, DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_FLAG_OPEN_REPARSE_POINT, &handle)) {
    return code;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  int code = 0;
  if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    code = LastCode(Kind::Other);
  }
  CloseHandle(handle);
  return code;
}

int Lock(const char* name, LockKind kind, DosFile* lock) {
  const bool shared = kind == LockKind::Shared;
  HANDLE handle;
  if (const int code = OpenChecked(name, shared ? Access::Read : Access::ReadWrite,
                                   shared ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL, &handle)) {
    return code;
  }
  OVERLAPPED place{};
  place.Offset = kLockOffsetLow;
  place.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY;
  if (!LockFileEx(handle, flags, 0, kLockLength, 0, &place)) {
    // ERROR_LOCK_VIOLATION: someone else holds it, DOS's sharing violation.
    const int code = LastCode(Kind::Other);
    CloseHandle(handle);
    return code;
  }
  lock->handle = handle;
  lock->recordSize = 1;
  return 0;
}

int LookUp(const char* name, DosEntry* entry) {
  if (!IsPlainName(name)) return kPathNotFound;
  if (TakeDirectorySearchFault() != 0) return kAccessDenied;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A device name is found by no search, yet opens: it is no file.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastCode(Kind::Other);
    std::snprintf(entry->name, sizeof entry->name, "%s", name);
    return 0;
  }
  FindClose(search);
  std::snprintf(entry->name, sizeof entry->name, "%s", found.cFileName);
  entry->isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  entry->isFile = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  entry->readOnly = entry->isFile && (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry->size = entry->isFile ? static_cast<std::int64_t>(std::uint64_t{found.nFileSizeHigh} << 32 |
                                                         found.nFileSizeLow)
                              : 0;
  return 0;
}

// Windows gives no answer short of opening: the attributes decide, as
// they do first for a real open or erase.
int ProbeOpen(const char* name) {
  DosEntry entry;
  if (const int code = LookUp(name, &entry)) return code;
  return entry.isFile && !entry.readOnly ? 0 : kAccessDenied;
}

int ProbeErase(const char* name) { return ProbeOpen(name); }

int Flush(const DosFile& file) {
  if (file.handle == nullptr) return kInvalidHandle;
  return FlushFileBuffers(file.handle) ? 0 : kDiskWriteError;
}

// NTFS writes its directory changes through its journal, in the order
// made; there is nothing to flush by hand.
int FlushDirectory() { return 0; }

int Unlock(DosFile* lock, int fault) {
  // Windows may take its time over the locks of a handle closed with them
  // held; given up first, the lock is free for the next run at once.
  if (lock->handle != nullptr && fault == 0) {
    OVERLAPPED place{};
    place.Offset = kLockOffsetLow;
    place.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(lock->handle, 0, kLockLength, 0, &place);
  }
  return Close(lock, fault);
}

}  // namespace files_platform
