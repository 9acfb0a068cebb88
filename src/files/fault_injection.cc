/*
 * Drives every trigger from one running count: CountFileOperation advances it as an operation
 * starts, then the directory search and FinishFileOperation compare that same count, so all three
 * act on the operation under way. The state is plain globals without locking. ResetFileOperations
 * clears triggers too, so a test sets them after the reset, not before.
 */
#include "files/fault_injection.h"

#include <cstddef>
#include <cstring>

#ifndef UQ_FILE_FAULTS
#error "the fault seam belongs to the tests' build of the file services alone"
#endif

namespace {

long OperationsDone = 0;
long FailingOperation = 0;
int FailingFault = 0;
long FailingSearch = 0;
int FailingSearchFault = 0;
long CallingOperation = 0;
void (*CallAfter)() = nullptr;
bool Interrupting = false;
bool InterruptTaken = false;  // the last call asked was interrupted
long Interrupts = 0;
long Reads = 0;
bool Logging = false;
LoggedFileOperation Log[kFileOperationLogSize];
long LogUsed = 0;  // entries from the start that may hold something

}  // namespace

int CountFileOperation(FileOperation operation, const char* name) {
  ++OperationsDone;
  if (Logging && OperationsDone <= kFileOperationLogSize) {
    // Operation n goes to slot n - 1 even when logging began late: if it starts after five
    // operations, the sixth fills Log[5] and the first five slots stay None.
    LoggedFileOperation& entry = Log[OperationsDone - 1];
    LogUsed = OperationsDone;
    entry.operation = operation;
    std::size_t length = 0;
    if (name != nullptr) {
      while (length + 1 < sizeof entry.name && name[length] != '\0') ++length;
      std::memcpy(entry.name, name, length);
    }
    entry.name[length] = '\0';
  }
  if (FailingOperation != 0 && OperationsDone == FailingOperation) {
    // Disarmed before returning, as 0 means no fault is set; numbering starts at 1.
    FailingOperation = 0;
    return FailingFault;
  }
  return 0;
}

int FinishFileOperation(int code) {
  if (CallAfter != nullptr && OperationsDone == CallingOperation) {
    void (*call)() = CallAfter;
    // Cleared before the call, so operations done inside it cannot run it again, and it may set a
    // successor.
    CallAfter = nullptr;
    call();
  }
  return code;
}

int TakeDirectorySearchFault() {
  if (FailingSearch == 0 || OperationsDone != FailingSearch) return 0;
  FailingSearch = 0;
  return FailingSearchFault;
}

bool TakeSystemCallInterrupt() {
  if (!Interrupting) return false;
  // Every other ask: each call is interrupted once, then made.
  InterruptTaken = !InterruptTaken;
  if (InterruptTaken) ++Interrupts;
  return InterruptTaken;
}

void CountDirectoryRead() { ++Reads; }

void ResetFileOperations() {
  Reads = 0;
  Interrupting = false;
  InterruptTaken = false;
  Interrupts = 0;
  OperationsDone = 0;
  FailingOperation = 0;
  FailingFault = 0;
  FailingSearch = 0;
  FailingSearchFault = 0;
  CallingOperation = 0;
  CallAfter = nullptr;
  Logging = false;
  // LogUsed bounds the clearing, so a reset after few logged operations does not sweep the whole
  // array.
  for (long i = 0; i < LogUsed; ++i) Log[i] = LoggedFileOperation{};
  LogUsed = 0;
}

long FileOperationsDone() { return OperationsDone; }

// Counted from the last reset, not from here: an nth already passed never fires.
void FailFileOperation(long nth, int fault) {
  FailingOperation = nth;
  FailingFault = fault;
}

void FailDirectorySearch(long nth, int fault) {
  FailingSearch = nth;
  FailingSearchFault = fault;
}

void CallAfterFileOperation(long nth, void (*call)()) {
  CallingOperation = nth;
  CallAfter = call;
}

void InterruptSystemCalls() { Interrupting = true; }

long SystemCallInterrupts() { return Interrupts; }

long DirectoryReads() { return Reads; }

void LogFileOperations() { Logging = true; }

LoggedFileOperation LoggedOperation(long nth) {
  if (nth < 1 || nth > kFileOperationLogSize) return LoggedFileOperation{};
  return Log[nth - 1];
}
