#pragma once
// The fault seam of the file services: the calls every operation of
// dos_files.h makes, on every platform alike, so that the tests can count,
// log and fail them (fault_injection.h). They exist only in the tests'
// build of the file services, compiled with UQ_FILE_FAULTS; in the
// program's build they do nothing and vanish.

enum class FileOperation : unsigned char {
  None,  // not logged
  Open,
  Size,
  Seek,
  Read,
  Write,
  Close,
  Erase,
  Lock,
  Flush,
  FlushDirectory,
  Unlock,
};

// In place of an error value: the read or write moves only the first half
// of its bytes (rounded down) and reports a short transfer (100 or 101).
// Any other operation takes it as a failing device (EIO, ERROR_IO_DEVICE).
inline constexpr int kShortTransfer = -1;

#ifdef UQ_FILE_FAULTS

// Counts one operation and logs it (with the name asked for, if any);
// returns the fault it is to take, or 0.
int CountFileOperation(FileOperation operation, const char* name = nullptr);

// The end of every operation: runs the call set for it, then hands its
// code back.
int FinishFileOperation(int code);

// The fault set for the directory search of the operation under way, or 0.
int TakeDirectorySearchFault();

// Counts one reading of the whole directory.
void CountDirectoryRead();

// True when the system call about to be made is to be taken as
// interrupted by a signal (EINTR) without being made. Only the POSIX
// services ask.
bool TakeSystemCallInterrupt();

#else

inline int CountFileOperation(FileOperation, const char* = nullptr) { return 0; }
inline int FinishFileOperation(int code) { return code; }
inline int TakeDirectorySearchFault() { return 0; }
inline bool TakeSystemCallInterrupt() { return false; }
inline void CountDirectoryRead() {}

#endif
