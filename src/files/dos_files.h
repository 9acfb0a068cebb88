#pragma once
// DOS file services on the files of the current directory.
//
// Every operation returns a DOS error code: 0 on success, otherwise
//   2 file not found, 3 path not found (also: a name that is not a plain
//   name of the current directory), 4 too many open files, 5 access denied,
//   6 invalid handle, 100 disk read error (a short read too),
//   101 disk write error (a short write too, and a full disk).
// A system error without a DOS meaning counts as 100 on a read or a size,
// 101 on a write or a close (closing may flush), and 5 on an open, seek,
// erase or lock. A flush fails as 101 whatever the error.
//
// A file with the DOS read-only attribute can be neither opened for
// writing nor erased, whoever runs the program; it may be opened for
// reading.
//
// When the directory cannot be searched for a name the code is 5, never 2:
// a file that may well be there is not reported missing.
//
// On POSIX (dos_files_posix.cc): names are matched without regard to ASCII
// case, as DOS does: the exact name wins when it exists, else the byte-wise
// smallest entry whose uppercased name equals the uppercased name asked
// for; only that second way searches the directory. While a lock (DosLock,
// DosShareLock) is held, the directory is read at most once, at the first
// such search, and the erases made meanwhile are kept in what was read. A
// file with no write permission bit at all is read-only. Only regular
// files are ever opened; a symbolic link to one is followed.
//
// On Windows (dos_files_windows.cc): Windows matches the names itself,
// searching the directory for each. A plain name holds none of
// \ / : * ? " < > | and is not . or ..; only files on a disk are opened or
// erased (nul.qz is a device), and a sharing or lock violation is 5. The
// read-only attribute is tested here, not left to the system, which may
// grant more (wine run by root does). A link is erased itself, not what it
// points to.

#include <cstddef>
#include <cstdint>

// The codes a caller tells apart from the others: nothing is there under
// the name; and access denied, which is also what a lock held by another
// run gives.
inline constexpr int DosFileNotFound = 2;
inline constexpr int DosAccessDenied = 5;

// An open file, read and written in records of a fixed size in bytes.
struct DosFile {
#ifdef _WIN32
  void* handle = nullptr;  // a HANDLE; null when not open
#else
  int fd = -1;
#endif
  int recordSize = 1;
};

// Opens an existing file for reading and writing, at record 0. A record
// size below 1 is refused with 5.
int DosOpen(const char* name, int recordSize, DosFile* file);

// Opens an existing file as DosOpen does, but for reading only, so that a
// read-only file opens too. Writing through it fails.
int DosOpenForReading(const char* name, int recordSize, DosFile* file);

// The number of whole records the file holds (its size div recordSize).
int DosFileSize(const DosFile& file, std::int64_t* records);

// Moves the file position to the given record (counted from 0). A position
// past the end is allowed; a write there extends the file.
int DosSeek(const DosFile& file, std::int64_t record);

// Reads or writes exactly count records at the file position, which then
// moves past them. Anything less is a failure.
int DosRead(const DosFile& file, void* records, std::size_t count);
int DosWrite(const DosFile& file, const void* records, std::size_t count);

// Closes the file; afterwards it is closed even when a code is returned.
int DosClose(DosFile* file);

// Erases a file. A directory, a device or a FIFO is never erased; a
// symbolic link is removed itself, not what it points to. Windows keeps the
// file of a running program (5), but this program's own: its name is gone
// at once (renamed aside in the same directory), and the file itself once
// the program has ended.
int DosErase(const char* name);

// Opens an existing file as DosOpen does and takes an exclusive lock on it,
// held until DosUnlock or the end of the process. While it is held, any
// other lock on the file, from this process or another, is refused with 5,
// as a sharing violation is on DOS. Reads and writes through other handles
// are not held up; the lock only keeps out others who ask for it too. (On
// Windows it is a byte-range lock far past any byte a record can name, as
// Windows keeps other handles off a locked range.)
int DosLock(const char* name, DosFile* lock);

// Opens an existing file for reading, as DosOpenForReading does, and takes
// a shared lock on it: any number of them are held at once, and none while
// a DosLock is held, either way refused with 5. For a look at the directory
// that must not see a run halfway.
int DosShareLock(const char* name, DosFile* lock);

// What lies under a name, as an open would take it, without opening it.
struct DosEntry {
  char name[260] = "";     // the entry's own name, as spelled on the disk
  std::int64_t size = 0;   // in bytes; 0 unless a regular file
  bool isFile = false;     // a regular file, a link followed
  bool isLink = false;     // the entry is a symbolic link
  bool readOnly = false;   // a file with the read-only attribute
};

// 0 and the entry, or the code an open would fail with (2: not there).
int DosLookUp(const char* name, DosEntry* entry);

// The code DosOpen, or DosErase, would return for the name, found without
// opening it for writing or erasing it; 0 when it would go through. Only
// as sure as the system's own answer to the question: a disk that fails
// the real call is not foreseen.
int DosProbeOpen(const char* name);
int DosProbeErase(const char* name);

// Writes the file's data through to the disk, whichever handle wrote it.
// Any failure is 101: the bytes are not known to be on the disk.
int DosFlush(const DosFile& file);

// Writes the current directory's entries through to the disk, so that the
// erases made so far stay done whatever happens next: a power cut cannot
// keep a later erase and lose this one. Any failure is 101.
int DosFlushDirectory();

// Gives the lock up and closes its handle; afterwards it is closed even
// when a code is returned.
int DosUnlock(DosFile* lock);
