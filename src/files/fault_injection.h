#pragma once
// Fault injection for tests: makes one file operation of dos_files.h fail.
// Every open, size, seek, read, write, close and erase counts as one
// operation, whether it succeeds or not. The program itself never calls
// anything here.
//
// A fault is the system's own error value: an errno value on POSIX, a
// system error code (GetLastError) on Windows.

#ifdef _WIN32
#include <_mingw.h>  // which mingw-w64's winerror.h takes for granted
#include <winerror.h>
#else
#include <cerrno>
#endif

// In place of an error value: the read or write moves only the first half
// of its bytes (rounded down) and reports a short transfer (100 or 101).
// Any other operation takes it as a failing device.
inline constexpr int kShortTransfer = -1;

// Faults every platform has, for tests that run on each of them.
#ifdef _WIN32
inline constexpr int kDeviceFault = ERROR_IO_DEVICE;
inline constexpr int kDiskFull = ERROR_DISK_FULL;
inline constexpr int kAccessDenied = ERROR_ACCESS_DENIED;
#else
inline constexpr int kDeviceFault = EIO;
inline constexpr int kDiskFull = ENOSPC;
inline constexpr int kAccessDenied = EACCES;
#endif

// Zeroes the operation count and forgets any fault set.
void ResetFileOperations();

// The operations done since the last reset.
long FileOperationsDone();

// Makes the operation that brings the count to `nth` fail with the given
// error value (or kShortTransfer), mapped to its DOS code as a real failure
// would be, without doing its work; a failing close still releases the
// file, as a real one does. Fires once.
void FailFileOperation(long nth, int fault);

// For the file services: counts one operation and returns the fault it is
// to take, or 0.
int TakeFileOperationFault();
