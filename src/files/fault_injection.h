#pragma once
// Fault injection for tests: makes one file operation of dos_files.h fail.
// Every open, size, seek, read, write, close and erase counts as one
// operation, whether it succeeds or not. The program itself never calls
// anything here.

// In place of an errno value: the read or write moves only the first half
// of its bytes (rounded down) and reports a short transfer (100 or 101).
// Any other operation takes it as EIO.
inline constexpr int kShortTransfer = -1;

// Zeroes the operation count and forgets any fault set.
void ResetFileOperations();

// The operations done since the last reset.
long FileOperationsDone();

// Makes the operation that brings the count to `nth` fail with the given
// errno value (or kShortTransfer), mapped to its DOS code as a real failure
// would be, without doing its work; a failing close still releases the
// file, as a real one does. Fires once.
void FailFileOperation(long nth, int errnoValue);
