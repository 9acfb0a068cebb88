#include "files/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "files/operation_seam.h"
#include "files/platform_files.h"

namespace files_platform {

// On a network or user-space file system a call can be cut short by a
// signal the program catches (a resize of the terminal, say). That says
// nothing about the file, so the call is made again. close is the one
// exception: the descriptor is gone whatever it reports (CloseFd).
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    if (TakeSystemCallInterrupt()) continue;
    errno = 0;
    const auto result = call();
    bool failed;
    if constexpr (std::is_pointer_v<std::decay_t<decltype(result)>>) {
      failed = result == nullptr;
    } else {
      failed = result == -1;
    }
    if (!failed || errno != EINTR) return result;
  }
}

// Linux and the BSDs release the descriptor even when close is
// interrupted, and retrying could close one opened meanwhile; an
// interrupted close has closed it. What a write-back failure would say is
// said by the flush, which every written file has before it counts.
int CloseFd(int fd) {
  if (TakeSystemCallInterrupt()) {
    close(fd);
    return 0;
  }
  return close(fd) == 0 || errno == EINTR ? 0 : -1;
}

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

constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;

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

std::string UpperName(const char* name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  return upper;
}

// Reads every name of the current directory into `each`. Whatever keeps
// the directory from being read, a name may be there: the search fails as
// access denied, never as file not found. Returns 0 or 5.
template <typename Each>
int ReadDirectory(Each each) {
  DIR* dir = Retried([] { return opendir("."); });
  if (dir == nullptr) return kAccessDenied;
  CountDirectoryRead();
  const int injected = TakeDirectorySearchFault();
  for (;;) {
    errno = 0;
    // An interrupted readdir leaves the stream where it was.
    const dirent* item = injected == 0 ? Retried([dir] { return readdir(dir); }) : nullptr;
    if (item == nullptr) {
      if (injected != 0) errno = injected;
      break;
    }
    if (!each(item->d_name)) break;
  }
  const int scanError = errno;
  closedir(dir);
  return scanError != 0 ? kAccessDenied : 0;
}

// The directory's names by their upper-case form, for the names not found
// as spelled. While a lock on the game is held (a run, or a check) the
// directory is read once, at the first such name, and the run's own erases
// keep the index true: a run with every name in capitals and 10^5 other
// files in the directory would otherwise read it some forty times. Without
// a lock nothing says the directory stays as read, so each such name reads
// it anew.
struct DirectoryIndex {
  bool kept = false;  // a lock is held
  bool built = false;
  std::unordered_map<std::string, std::set<std::string>> names;

  void Forget() {
    built = false;
    names.clear();
  }
  // The lock is given up, or was never had.
  void Drop() {
    kept = false;
    Forget();
  }
  int Build() {
    Forget();
    const int code = ReadDirectory([this](const char* name) {
      names[UpperName(name)].insert(name);
      return true;
    });
    if (code != 0) {
      Forget();
      return code;
    }
    built = true;
    return 0;
  }
  void Erased(const char* name) {
    if (!built) return;
    const auto it = names.find(UpperName(name));
    if (it == names.end()) return;
    it->second.erase(name);
    if (it->second.empty()) names.erase(it);
  }
};

DirectoryIndex Index;

// Finds the directory entry that DOS would take for `name` and copies its
// name into `entry`. Returns 0 or a DOS code.
int ResolveName(const char* name, char (&entry)[NAME_MAX + 1]) {
  const std::size_t length = std::strlen(name);
  if (!IsPlainName(name, length)) return 3;

  struct stat st;
  if (Retried([&] { return lstat(name, &st); }) == 0) {
    std::memcpy(entry, name, length + 1);
    return 0;
  }
  if (errno != ENOENT) return DosCode(errno, Kind::Other);

  if (Index.kept) {
    if (!Index.built) {
      if (const int code = Index.Build()) return code;
    }
    const auto it = Index.names.find(UpperName(name));
    if (it == Index.names.end()) return 2;
    // Byte-wise smallest first; same length as `name`, so it fits.
    std::memcpy(entry, it->second.begin()->c_str(), length + 1);
    return 0;
  }

  bool found = false;
  const int code = ReadDirectory([&](const char* candidate) {
    if (!SameIgnoringCase(candidate, name)) return true;
    if (!found || std::strcmp(candidate, entry) < 0) {
      std::memcpy(entry, candidate, length + 1);
      found = true;
    }
    return std::strcmp(candidate, name) != 0;
  });
  if (found) return 0;
  return code != 0 ? code : 2;
}

// Only a regular file may be opened, and for writing only without the
// read-only attribute: root would pass the permission check, DOS never
// does.
bool MayOpen(const struct stat& st, Access access) {
  return S_ISREG(st.st_mode) && (access == Access::Read || (st.st_mode & 0222) != 0);
}

// Moves `bytes` bytes; regular files may still hand out less per call.
int ReadFully(const DosFile& file, unsigned char* data, std::size_t bytes) {
  const auto fd = file.fd;
  while (bytes > 0) {
    const ssize_t n = Retried([&] { return read(fd, data, bytes); });
    if (n < 0) return DosCode(errno, Kind::Read);
    if (n == 0) return kShortRead;
    data += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteFully(const DosFile& file, const unsigned char* data, std::size_t bytes) {
  const auto fd = file.fd;
  while (bytes > 0) {
    const ssize_t n = Retried([&] { return write(fd, data, bytes); });
    if (n < 0) return DosCode(errno, Kind::Write);
    if (n == 0) return kShortWrite;
    data += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Finds the entry DOS would take for `name` and checks, without opening
// it, that it may be opened so: what an open does first, and all a probe
// of it can do without opening.
int CheckOpen(const char* name, Access access, char (&entry)[NAME_MAX + 1]) {
  if (const int code = ResolveName(name, entry)) return code;
  struct stat st;
  if (Retried([&] { return stat(entry, &st); }) != 0) return DosCode(errno, Kind::Other);
  return MayOpen(st, access) ? 0 : kAccessDenied;
}

// Likewise for an erase: the entry itself is what goes, so a link is never
// followed here.
int CheckErase(const char* name, char (&entry)[NAME_MAX + 1]) {
  if (const int code = ResolveName(name, entry)) return code;
  struct stat st;
  if (Retried([&] { return lstat(entry, &st); }) != 0) return DosCode(errno, Kind::Other);
  return S_ISLNK(st.st_mode) || MayOpen(st, Access::ReadWrite) ? 0 : kAccessDenied;
}

// Opens the file DOS would take for `name`; *fd is -1 unless 0 is
// returned.
int OpenExisting(const char* name, Access access, int* fd) {
  *fd = -1;
  // Looking first keeps devices and FIFOs from being opened at all (opening
  // one can have effects of its own); O_NONBLOCK keeps a FIFO that takes
  // the name's place meanwhile from hanging the open, and the check on the
  // open descriptor is the one that counts.
  char entry[NAME_MAX + 1];
  if (const int code = CheckOpen(name, access, entry)) return code;
  struct stat st;
  const int mode = access == Access::Read ? O_RDONLY : O_RDWR;
  const int opened = Retried([&] { return open(entry, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (opened < 0) return DosCode(errno, Kind::Other);
  if (Retried([&] { return fstat(opened, &st); }) != 0) {
    const int err = errno;
    CloseFd(opened);
    return DosCode(err, Kind::Other);
  }
  if (!MayOpen(st, access)) {
    CloseFd(opened);
    return kAccessDenied;
  }
  // O_NONBLOCK stays set: it has no effect on a regular file.
  *fd = opened;
  return 0;
}

int Open(const char* name, int recordSize, Access access, DosFile* file) {
  if (recordSize < 1) return kAccessDenied;
  int fd = -1;
  if (const int code = OpenExisting(name, access, &fd)) return code;
  file->fd = fd;
  file->recordSize = recordSize;
  return 0;
}

int FileSize(const DosFile& file, std::int64_t* records) {
  if (file.recordSize < 1) return kInvalidHandle;
  struct stat st;
  if (Retried([&] { return fstat(file.fd, &st); }) != 0) return DosCode(errno, Kind::Read);
  *records = static_cast<std::int64_t>(st.st_size) / file.recordSize;
  return 0;
}

int Seek(const DosFile& file, std::int64_t record) {
  if (file.recordSize < 1) return kInvalidHandle;
  if (record < 0 || record > INT64_MAX / file.recordSize) return DosCode(EINVAL, Kind::Other);
  const std::int64_t offset = record * file.recordSize;
  if (static_cast<off_t>(offset) != offset) return DosCode(EOVERFLOW, Kind::Other);
  if (Retried([&] { return lseek(file.fd, static_cast<off_t>(offset), SEEK_SET); }) < 0) {
    return DosCode(errno, Kind::Other);
  }
  return 0;
}

// The descriptor is released whatever close reports, so a failing close
// must not be retried; an injected fault releases it too.
int Close(DosFile* file, int fault) {
  const int fd = file->fd;
  *file = DosFile{};
  if (fd < 0) return fault != 0 ? InjectedCode(fault, Kind::Write) : kInvalidHandle;
  const int result = CloseFd(fd);
  if (fault != 0) return InjectedCode(fault, Kind::Write);
  return result == 0 ? 0 : DosCode(errno, Kind::Write);
}

int Erase(const char* name, int fault) {
  if (fault != 0) return InjectedCode(fault, Kind::Other);
  char entry[NAME_MAX + 1];
  if (const int code = CheckErase(name, entry)) return code;
  if (Retried([&] { return unlink(entry); }) != 0) return DosCode(errno, Kind::Other);
  Index.Erased(entry);
  return 0;
}

int Lock(const char* name, LockKind kind, DosFile* lock) {
  const bool shared = kind == LockKind::Shared;
  Index.kept = true;
  int fd = -1;
  int code = OpenExisting(name, shared ? Access::Read : Access::ReadWrite, &fd);
  if (code == 0 && Retried([fd, shared] { return flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB); }) != 0) {
    const int err = errno;
    CloseFd(fd);
    // EWOULDBLOCK: someone else holds it, DOS's sharing violation.
    code = err == EWOULDBLOCK ? kAccessDenied : DosCode(err, Kind::Other);
  }
  if (code != 0) {
    Index.Drop();
    return code;
  }
  lock->fd = fd;
  lock->recordSize = 1;
  return 0;
}

int LookUp(const char* name, DosEntry* found) {
  char entry[NAME_MAX + 1];
  if (const int code = ResolveName(name, entry)) return code;
  struct stat st;
  if (Retried([&] { return lstat(entry, &st); }) != 0) return DosCode(errno, Kind::Other);
  found->isLink = S_ISLNK(st.st_mode);
  // A link stands for what it points to, as an open follows it.
  if (found->isLink && Retried([&] { return stat(entry, &st); }) != 0) {
    st = {};
  }
  std::snprintf(found->name, sizeof found->name, "%s", entry);
  found->isFile = S_ISREG(st.st_mode);
  found->readOnly = found->isFile && !MayOpen(st, Access::ReadWrite);
  found->size = found->isFile ? static_cast<std::int64_t>(st.st_size) : 0;
  return 0;
}

int ProbeOpen(const char* name) {
  char entry[NAME_MAX + 1];
  if (const int code = CheckOpen(name, Access::ReadWrite, entry)) return code;
  // Asked of the system without opening: a read-only file system, or no
  // permission for a user who is not root.
  if (Retried([&] { return faccessat(AT_FDCWD, entry, R_OK | W_OK, AT_EACCESS); }) != 0) {
    return DosCode(errno, Kind::Other);
  }
  return 0;
}

int ProbeErase(const char* name) {
  char entry[NAME_MAX + 1];
  if (const int code = CheckErase(name, entry)) return code;
  // Erasing writes the directory, not the file.
  if (Retried([] { return faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS); }) != 0) {
    return DosCode(errno, Kind::Other);
  }
  return 0;
}

int Flush(const DosFile& file) {
  if (file.fd < 0) return kInvalidHandle;
  const int fd = file.fd;
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  const int result = Retried([fd] { return fdatasync(fd); });
#else
  const int result = Retried([fd] { return fsync(fd); });
#endif
  return result == 0 ? 0 : kDiskWriteError;
}

int FlushDirectory() {
  const int fd = Retried([] { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return kDiskWriteError;
  const int result = Retried([fd] { return fsync(fd); });
  // A file system that cannot flush a directory (some user-space ones say
  // EINVAL) has nothing it would keep back.
  const bool flushed = result == 0 || errno == EINVAL || errno == ENOTSUP;
  CloseFd(fd);
  return flushed ? 0 : kDiskWriteError;
}

// The lock is the descriptor's: closing it gives the lock up.
int Unlock(DosFile* lock, int fault) {
  Index.Drop();
  return Close(lock, fault);
}

}  // namespace files_platform
