#include "files/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "files/fault_injection.h"

namespace {

// What an operation does decides the code of an errno without a DOS meaning.
enum class Kind { Read, Write, Other };

int DosCode(int err, Kind kind) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    default:
      break;
  }
  // EIO, ENOSPC, EDQUOT, EFBIG and the rest: the disk failed the transfer.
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

constexpr int kShortRead = 100;
constexpr int kShortWrite = 101;

int InjectedCode(int fault, Kind kind) {
  return DosCode(fault == kShortTransfer ? EIO : fault, kind);
}

bool IsPlainName(const char* name, std::size_t length) {
  return length > 0 && length <= NAME_MAX && std::strchr(name, '/') == nullptr &&
         std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

unsigned char AsciiUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiUpper(static_cast<unsigned char>(*a)) != AsciiUpper(static_cast<unsigned char>(*b))) {
      return false;
    }
    if (*a == '\0') return true;
  }
}

// Finds the directory entry that DOS would take for `name` and copies its
// name into `entry`. Returns 0 or a DOS code.
int ResolveName(const char* name, char (&entry)[NAME_MAX + 1]) {
  const std::size_t length = std::strlen(name);
  if (!IsPlainName(name, length)) return 3;

  struct stat st;
  if (lstat(name, &st) == 0) {
    std::memcpy(entry, name, length + 1);
    return 0;
  }
  if (errno != ENOENT) return DosCode(errno, Kind::Other);

  DIR* dir = opendir(".");
  if (dir == nullptr) return DosCode(errno, Kind::Other);
  bool found = false;
  for (;;) {
    errno = 0;
    const dirent* item = readdir(dir);
    if (item == nullptr) break;
    const char* candidate = item->d_name;
    if (!SameIgnoringCase(candidate, name)) continue;
    // Same length as `name`, so it fits.
    if (std::strcmp(candidate, name) == 0) {
      std::memcpy(entry, candidate, length + 1);
      found = true;
      break;
    }
    if (!found || std::strcmp(candidate, entry) < 0) {
      std::memcpy(entry, candidate, length + 1);
      found = true;
    }
  }
  const int scanError = errno;
  closedir(dir);
  if (found) return 0;
  return scanError != 0 ? DosCode(scanError, Kind::Other) : 2;
}

// Only a regular file without the read-only attribute may be opened: root
// would pass the permission check, DOS never does.
bool MayOpen(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
}

bool ByteCount(const DosFile& file, std::size_t count, std::size_t* bytes) {
  if (file.recordSize < 1) return false;
  const auto size = static_cast<std::size_t>(file.recordSize);
  if (count > SIZE_MAX / size) return false;
  *bytes = count * size;
  return true;
}

// Moves `bytes` bytes; regular files may still hand out less per call.
int ReadFully(int fd, unsigned char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = read(fd, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosCode(errno, Kind::Read);
    }
    if (n == 0) return kShortRead;
    data += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteFully(int fd, const unsigned char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = write(fd, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosCode(errno, Kind::Write);
    }
    if (n == 0) return kShortWrite;
    data += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int DosOpen(const char* name, int recordSize, DosFile* file) {
  *file = DosFile{};
  if (const int fault = TakeFileOperationFault()) return InjectedCode(fault, Kind::Other);
  if (recordSize < 1) return 5;

  char entry[NAME_MAX + 1];
  if (const int code = ResolveName(name, entry)) return code;

  // Looking first keeps devices and FIFOs from being opened at all (opening
  // one can have effects of its own); O_NONBLOCK keeps a FIFO that takes
  // the name's place meanwhile from hanging the open, and the check on the
  // open descriptor is the one that counts.
  struct stat st;
  if (stat(entry, &st) != 0) return DosCode(errno, Kind::Other);
  if (!MayOpen(st)) return 5;
  const int fd = open(entry, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosCode(errno, Kind::Other);
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return DosCode(err, Kind::Other);
  }
  if (!MayOpen(st)) {
    close(fd);
    return 5;
  }
  // O_NONBLOCK stays set: it has no effect on a regular file.
  file->fd = fd;
  file->recordSize = recordSize;
  return 0;
}

int DosFileSize(const DosFile& file, std::int64_t* records) {
  *records = 0;
  if (const int fault = TakeFileOperationFault()) return InjectedCode(fault, Kind::Read);
  if (file.recordSize < 1) return 6;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return DosCode(errno, Kind::Read);
  *records = static_cast<std::int64_t>(st.st_size) / file.recordSize;
  return 0;
}

int DosSeek(const DosFile& file, std::int64_t record) {
  if (const int fault = TakeFileOperationFault()) return InjectedCode(fault, Kind::Other);
  if (file.recordSize < 1) return 6;
  if (record < 0 || record > INT64_MAX / file.recordSize) return DosCode(EINVAL, Kind::Other);
  const std::int64_t offset = record * file.recordSize;
  if (static_cast<off_t>(offset) != offset) return DosCode(EOVERFLOW, Kind::Other);
  if (lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) return DosCode(errno, Kind::Other);
  return 0;
}

int DosRead(const DosFile& file, void* records, std::size_t count) {
  const int fault = TakeFileOperationFault();
  if (fault != 0 && fault != kShortTransfer) return InjectedCode(fault, Kind::Read);
  std::size_t bytes = 0;
  if (!ByteCount(file, count, &bytes)) return kShortRead;
  auto* data = static_cast<unsigned char*>(records);
  if (fault == kShortTransfer) {
    const int code = ReadFully(file.fd, data, bytes / 2);
    return code != 0 ? code : kShortRead;
  }
  return ReadFully(file.fd, data, bytes);
}

int DosWrite(const DosFile& file, const void* records, std::size_t count) {
  const int fault = TakeFileOperationFault();
  if (fault != 0 && fault != kShortTransfer) return InjectedCode(fault, Kind::Write);
  std::size_t bytes = 0;
  if (!ByteCount(file, count, &bytes)) return kShortWrite;
  const auto* data = static_cast<const unsigned char*>(records);
  if (fault == kShortTransfer) {
    const int code = WriteFully(file.fd, data, bytes / 2);
    return code != 0 ? code : kShortWrite;
  }
  return WriteFully(file.fd, data, bytes);
}

int DosClose(DosFile* file) {
  const int fd = file->fd;
  *file = DosFile{};
  const int fault = TakeFileOperationFault();
  if (fd < 0) return fault != 0 ? InjectedCode(fault, Kind::Write) : 6;
  // The descriptor is released whatever close reports, so a failing close
  // must not be retried; an injected fault releases it too.
  const int result = close(fd);
  if (fault != 0) return InjectedCode(fault, Kind::Write);
  return result == 0 ? 0 : DosCode(errno, Kind::Write);
}

int DosErase(const char* name) {
  if (const int fault = TakeFileOperationFault()) return InjectedCode(fault, Kind::Other);
  char entry[NAME_MAX + 1];
  if (const int code = ResolveName(name, entry)) return code;
  // The entry itself is what goes, so a link is never followed here.
  struct stat st;
  if (lstat(entry, &st) != 0) return DosCode(errno, Kind::Other);
  if (!S_ISLNK(st.st_mode) && !MayOpen(st)) return 5;
  if (unlink(entry) != 0) return DosCode(errno, Kind::Other);
  return 0;
}
