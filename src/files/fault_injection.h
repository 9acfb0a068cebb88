#pragma once
// Fault injection for tests: makes one file operation of dos_files.h fail,
// runs something right after a chosen one, and logs what was done in which
// order. Every open, size, seek, read, write, close, erase, lock, flush
// (of a file or of the directory) and unlock counts as one operation,
// whether it succeeds or not.
//
// A fault is the system's own error value: an errno value on POSIX, a
// system error code (as GetLastError gives it) on Windows, or
// kShortTransfer (operation_seam.h).
//
// Only the tests' build of the file services has the seam (the library
// uq_files_with_faults); the program's has none of it.

#include "files/operation_seam.h"

// Zeroes the operation count, forgets any fault or call set, and empties
// and stops the log.
void ResetFileOperations();

// The operations done since the last reset.
long FileOperationsDone();

// Makes the operation that brings the count to `nth` fail with the given
// error value (or kShortTransfer), mapped to its DOS code as a real failure
// would be, without doing its work; a failing close still releases the
// file, as a real one does. Fires once.
void FailFileOperation(long nth, int fault);

// Makes the directory search of the operation that brings the count to
// `nth` fail with the given error value, as reading the directory's first
// entry would. On POSIX only an open, erase or lock of a name that is not
// found as spelled searches the directory; on Windows the system searches
// it for every name an open, erase or lock asks for. The operation goes on
// as the real failure would have it. Fires once.
void FailDirectorySearch(long nth, int fault);

// From now until the next reset, every system call of the POSIX file
// services is interrupted by a signal (EINTR) once before it is made, as a
// network or user-space file system may do while a signal is caught.
void InterruptSystemCalls();

// The interruptions taken since the last reset.
long SystemCallInterrupts();

// How often the directory was read whole since the last reset, to look a
// name up without regard to case (POSIX only; Windows searches itself).
long DirectoryReads();

// Calls `call` once, right after the operation that brings the count to
// `nth` is done (its work and its code, failed or not), before the caller
// sees its result: for instance to end the process there as a crash would,
// or to start another run meanwhile.
void CallAfterFileOperation(long nth, void (*call)());

struct LoggedFileOperation {
  FileOperation operation;
  // The name asked for by an open, erase or lock, cut to 15 bytes; empty
  // for the others.
  char name[16];
};

// How many operations the log holds; later ones are counted, not logged.
inline constexpr long kFileOperationLogSize = 8192;

// Logs each operation from now until the next reset, under its number in
// the count.
void LogFileOperations();

// The operation numbered `nth` in the count; operation None when it was
// not logged.
LoggedFileOperation LoggedOperation(long nth);
