#pragma once
// The side of the fault seam (fault_injection.h) that the file services of
// each platform call, so that operations are counted, logged, failed and
// followed by a call the same way on every platform.

#include "files/fault_injection.h"

// Counts one operation and logs it (with the name asked for, if any);
// returns the fault it is to take, or 0.
int CountFileOperation(FileOperation operation, const char* name = nullptr);

// The end of every operation: runs the call set for it, then hands its
// code back.
int FinishFileOperation(int code);

// The fault set for the directory search of the operation under way, or 0.
int TakeDirectorySearchFault();
