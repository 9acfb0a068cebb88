#pragma once
// Reading the file services' log of operations in tests.

#include <cstring>
#include <vector>

#include "files/fault_injection.h"

// The numbers of the logged operations of one kind, in the order done;
// with a name, only those on that name.
inline std::vector<long> Logged(FileOperation operation, const char* name = nullptr) {
  std::vector<long> found;
  for (long nth = 1; nth <= FileOperationsDone() && nth <= kFileOperationLogSize; ++nth) {
    const LoggedFileOperation entry = LoggedOperation(nth);
    if (entry.operation == operation && (name == nullptr || std::strcmp(entry.name, name) == 0)) {
      found.push_back(nth);
    }
  }
  return found;
}
