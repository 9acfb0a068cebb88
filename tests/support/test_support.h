#pragma once
// Helpers for tests on real files: whole-file reads and writes in the
// current directory (a scratch directory, scratch_dir.h), and a child
// process for code that ends the process.

#include <string>
#include <vector>

#include "support/scratch_dir.h"

void WriteFile(const std::string& name, const std::string& bytes, unsigned mode = 0644);
// The file's bytes; a missing file reads as "<missing>".
std::string ReadFile(const std::string& name);
bool Exists(const std::string& name);  // the entry itself, links not followed
// The names in the current directory, sorted, without "." and "..".
std::vector<std::string> Entries();
// The process's open file descriptors (on Windows: its handles of files,
// devices and pipes).
int OpenDescriptors();

struct ChildResult {
  bool exited = false;  // false: killed by a signal (a hang ends in SIGALRM);
                        // on Windows: ended by an exception or as a hang
  int status = -1;      // exit status, or the signal (Windows: the exception)
  std::string out;      // everything written to standard output
};

// Runs body in a child process whose standard output is captured; the child
// ends with status 0 if body returns, and is killed if it takes over 10 s
// (30 s under Windows, where starting one is slow). A body may run
// children of its own. On POSIX the child is forked. On
// Windows it is this test run again up to the same call (see
// test_support_windows.cc), so a test's course before a call must not
// depend on what earlier children did to the files.
template <typename Body>
ChildResult RunInChild(Body body);

// Ends this process at once, as a kill would: nothing flushed, nothing run
// on the way out. A child ended so reads as not exited, with kKilledStatus.
[[noreturn]] void KillThisProcess();
extern const int kKilledStatus;

ChildResult RunInChildImpl(void (*call)(void*), void* context);

template <typename Body>
ChildResult RunInChild(Body body) {
  return RunInChildImpl([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}
