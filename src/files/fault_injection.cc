#include "files/fault_injection.h"

namespace {

long OperationsDone = 0;
long FailingOperation = 0;
int FailingFault = 0;

}  // namespace

void ResetFileOperations() {
  OperationsDone = 0;
  FailingOperation = 0;
  FailingFault = 0;
}

long FileOperationsDone() { return OperationsDone; }

void FailFileOperation(long nth, int fault) {
  FailingOperation = nth;
  FailingFault = fault;
}

int TakeFileOperationFault() {
  ++OperationsDone;
  if (FailingOperation != 0 && OperationsDone == FailingOperation) {
    FailingOperation = 0;
    return FailingFault;
  }
  return 0;
}
