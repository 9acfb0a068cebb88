// The test helpers on Windows. Windows cannot fork, so a child is the test
// program run again on the one test, the way GoogleTest runs a death test
// there: it goes through the test's course up to the same RunInChild call,
// in scratch directories of its own and with the results of the earlier
// calls handed back unchanged, then runs the body in the parent's current
// directory. Its standard output is the parent's pipe from the start, as a
// program's would be; what the test run wrote there before the body is
// dropped by the parent.
//
// A body that runs a child of its own makes a grandchild, which goes the
// same way one level further: through the test's course to the outer
// call, through the outer body (in its own scratch directory, not the
// real one) to the inner call, and runs the inner body where the outer
// body runs. The path of calls, one index per level, is handed down.

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// What a child is told, in its environment.
constexpr char kPathVariable[] = "UQ_CHILD_PATH";        // the calls it goes through, one per level
constexpr char kDirectoryVariable[] = "UQ_CHILD_DIR";    // where the body runs
constexpr char kResultsVariable[] = "UQ_CHILD_RESULTS";  // a file with the earlier calls' results
constexpr char kTempVariable[] = "UQ_CHILD_TEMP";        // where its scratch directories go

// Written by the child just before the body: its output starts after it.
constexpr char kBodyMark[] = "\x01uninstqz child body\x02";

// How a child ends when it is not let to end by itself: as a hang (its
// body ran too long), or having lost its way (its test ended before the
// call); and how KillThisProcess ends it. All are NTSTATUS failures, which
// no exit status the tests use can be.
constexpr DWORD kHungStatus = 0xC00000B5;    // STATUS_IO_TIMEOUT
constexpr DWORD kLostStatus = 0xC0000225;    // STATUS_NOT_FOUND
constexpr DWORD kKilledExit = 0xC000010A;    // STATUS_PROCESS_IS_TERMINATING
constexpr DWORD kFirstFailureStatus = 0xC0000000;
// Wine starts a process in about a second, and a body may start children
// of its own, so the limit is wider than on POSIX.
constexpr DWORD kBodyLimitMs = 30000;
// The run up to the call comes on top of the body's time.
constexpr DWORD kChildLimitMs = 120000;

// Handles are multiples of 4; a small test process holds few, and low.
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kHighestHandle = 1u << 14;

// The RunInChild calls of one level of the test now running: the test's
// own course is level 0, the body of a call at level n is level n + 1.
struct Level {
  int next = 0;
  std::vector<ChildResult> results;  // what each earlier call gave
};

struct Course {
  std::vector<int> path;                       // a child's way to its body; empty in the parent
  std::vector<std::vector<ChildResult>> given;  // the results handed down, per level
  std::vector<Level> levels;                   // the levels entered, the current one last
};
Course TestCourse;

bool IsChild() { return std::getenv(kPathVariable) != nullptr; }

std::vector<int> ParsePath(const char* text) {
  std::vector<int> path;
  std::istringstream in(text);
  int index = 0;
  while (in >> index) {
    path.push_back(index);
    in.ignore(1);
  }
  return path;
}

std::string PathText(const std::vector<int>& path) {
  std::string text;
  for (const int index : path) text += (text.empty() ? "" : ".") + std::to_string(index);
  return text;
}

void SaveResults(const std::string& path, const std::vector<Level>& levels) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t level = 0; level < levels.size(); ++level) {
    for (const ChildResult& r : levels[level].results) {
      out << level << ' ' << r.exited << ' ' << r.status << ' ' << r.out.size() << ' ';
      out.write(r.out.data(), static_cast<std::streamsize>(r.out.size()));
    }
  }
  if (!out) ADD_FAILURE() << "writing " << path;
}

std::vector<std::vector<ChildResult>> LoadResults(const char* path, std::size_t levels) {
  std::vector<std::vector<ChildResult>> results(levels);
  std::ifstream in(path, std::ios::binary);
  std::size_t level = 0;
  ChildResult r;
  std::size_t size = 0;
  while (in >> level >> r.exited >> r.status >> size && in.get() == ' ') {
    r.out.assign(size, '\0');
    in.read(r.out.data(), static_cast<std::streamsize>(size));
    if (level < levels) results[level].push_back(r);
  }
  return results;
}

class ChildCourse : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    TestCourse = Course{};
    if (IsChild()) {
      TestCourse.path = ParsePath(std::getenv(kPathVariable));
      TestCourse.given = LoadResults(std::getenv(kResultsVariable), TestCourse.path.size());
    }
    TestCourse.levels.push_back(Level{});
    if (!TestCourse.given.empty()) TestCourse.levels[0].results = TestCourse.given[0];
  }
  // A child whose test ends has not met its call.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (IsChild()) {
      std::fflush(nullptr);
      _exit(static_cast<int>(kLostStatus));
    }
  }
};

const bool Listening = (::testing::UnitTest::GetInstance()->listeners().Append(new ChildCourse), true);

std::string TempPath() {
  if (const char* own = std::getenv(kTempVariable)) return std::string(own) + "\\";
  char buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return ".\\";
  return std::string(buffer, length);
}

std::string UniqueName(const char* prefix) {
  static std::mt19937 random{std::random_device{}() ^ GetCurrentProcessId()};
  char name[32];
  std::snprintf(name, sizeof name, "%s%08x", prefix, static_cast<unsigned>(random()));
  return name;
}

// Runs the body as the child: in the parent's directory, and ended after
// kBodyLimitMs as a hang, as alarm() does on POSIX. Its own RunInChild
// calls make children of their own, at the next level.
[[noreturn]] void RunBody(void (*call)(void*), void* context) {
  if (!SetCurrentDirectoryA(std::getenv(kDirectoryVariable))) _exit(static_cast<int>(kLostStatus));
  std::fflush(nullptr);
  if (_write(1, kBodyMark, sizeof kBodyMark - 1) != sizeof kBodyMark - 1) _exit(static_cast<int>(kLostStatus));
  std::thread([] {
    Sleep(kBodyLimitMs);
    TerminateProcess(GetCurrentProcess(), kHungStatus);
  }).detach();
  TestCourse.levels.push_back(Level{});
  call(context);
  _exit(0);
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// Makes a fresh directory under base; empty when that fails.
std::string MakeUniqueDirectory(const std::string& base, const char* prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = base + UniqueName(prefix);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) return candidate;
  }
  return std::string();
}

// Removes a directory with everything in it; Windows erases no read-only
// file.
void RemoveTree(const std::string& path) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

// Here rather than beside the POSIX one: a child's scratch directories go
// under the directory its parent made for it (TempPath).
ScratchDir::ScratchDir(Enter enter, const std::filesystem::path& base) {
  const std::string parent = base.empty() ? TempPath() : base.string() + "\\";
  const std::string made = MakeUniqueDirectory(parent, "uq");
  std::error_code error;
  if (!made.empty()) path_ = std::filesystem::absolute(made, error);
  if (made.empty() || error) {
    std::fprintf(stderr, "scratch directory: cannot make one in %s\n", parent.c_str());
    std::abort();
  }
  if (enter == Enter::No) return;
  previous_ = std::filesystem::current_path(error).string();
  if (error || !SetCurrentDirectoryA(path_.string().c_str())) {
    std::fprintf(stderr, "scratch directory: cannot enter %s\n", path_.string().c_str());
    std::abort();
  }
  entered_ = true;
}

ScratchDir::~ScratchDir() {
  if (entered_ && !SetCurrentDirectoryA(previous_.c_str())) {
    std::fprintf(stderr, "scratch directory: cannot leave %s\n", path_.string().c_str());
    std::abort();
  }
  RemoveTree(path_.string());
}

const int kKilledStatus = static_cast<int>(kKilledExit);

void KillThisProcess() {
  TerminateProcess(GetCurrentProcess(), kKilledExit);
  _exit(kKilledStatus);
}

// Wine always answers 0 to GetProcessHandleCount, so the handles are counted
// one by one. Only those of files, devices and pipes count: the threads,
// events and the like that the runtime and wine open and close as they go
// come and go at their own pace.
int OpenDescriptors() {
  int count = 0;
  DWORD flags = 0;
  for (std::uintptr_t value = kHandleStep; value <= kHighestHandle; value += kHandleStep) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    if (GetHandleInformation(handle, &flags) && GetFileType(handle) != FILE_TYPE_UNKNOWN) ++count;
  }
  return count;
}

ChildResult RunInChildImpl(void (*call)(void*), void* context) {
  ChildResult result;
  const std::size_t depth = TestCourse.levels.size() - 1;
  const int index = TestCourse.levels[depth].next++;
  const std::vector<int>& path = TestCourse.path;
  if (depth < path.size()) {
    if (index == path[depth]) {
      if (depth + 1 == path.size()) RunBody(call, context);
      // An outer body on the way to the call: run here, in this child's
      // own scratch directory, as far as the call inside it.
      Level inner;
      inner.results = TestCourse.given[depth + 1];
      TestCourse.levels.push_back(inner);
      call(context);
      _exit(static_cast<int>(kLostStatus));
    }
    const std::vector<ChildResult>& earlier = TestCourse.levels[depth].results;
    if (static_cast<std::size_t>(index) < earlier.size()) return earlier[index];
    _exit(static_cast<int>(kLostStatus));
  }

  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  char self[MAX_PATH + 1];
  const DWORD selfLength = GetModuleFileNameA(nullptr, self, sizeof self);
  char directory[MAX_PATH + 1];
  const DWORD directoryLength = GetCurrentDirectoryA(sizeof directory, directory);
  if (test == nullptr || selfLength == 0 || selfLength > MAX_PATH || directoryLength == 0 ||
      directoryLength > MAX_PATH) {
    ADD_FAILURE() << "RunInChild outside a test or a path too long";
    return result;
  }
  std::string command = std::string("\"") + self + "\" --gtest_also_run_disabled_tests --gtest_filter=" +
                        test->test_suite_name() + "." + test->name();

  // The child's scratch directories go under one of its own, removed once
  // it has ended, whatever it left open or could not remove itself.
  const std::string temp = MakeUniqueDirectory(TempPath(), "uqchild");
  if (temp.empty()) {
    ADD_FAILURE() << "making a directory for a child in " << TempPath();
    return result;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
    RemoveTree(temp);
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE errors = Inheritable(GetStdHandle(STD_ERROR_HANDLE));

  std::vector<int> childPath(path.begin(), path.end());
  childPath.push_back(index);
  const std::string resultsPath = temp + "\\calls";
  SaveResults(resultsPath, TestCourse.levels);
  SetEnvironmentVariableA(kPathVariable, PathText(childPath).c_str());
  SetEnvironmentVariableA(kDirectoryVariable, directory);
  SetEnvironmentVariableA(kResultsVariable, resultsPath.c_str());
  SetEnvironmentVariableA(kTempVariable, temp.c_str());

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = writeEnd;
  startup.hStdError = errors != nullptr ? errors : nul;
  PROCESS_INFORMATION child{};
  std::fflush(nullptr);
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &child);
  const DWORD startError = GetLastError();

  // The C runtime's getenv still holds what this process was started with
  // (nothing, in the parent): that is what the environment goes back to.
  for (const char* variable : {kPathVariable, kDirectoryVariable, kResultsVariable, kTempVariable}) {
    SetEnvironmentVariableA(variable, std::getenv(variable));
  }
  CloseHandle(writeEnd);
  CloseHandle(nul);
  if (errors != nullptr) CloseHandle(errors);
  if (!started) {
    CloseHandle(readEnd);
    RemoveTree(temp);
    ADD_FAILURE() << "CreateProcess: " << startError;
    return result;
  }
  CloseHandle(child.hThread);

  std::thread reader([&result, readEnd] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) result.out.append(buffer, n);
  });
  if (WaitForSingleObject(child.hProcess, kChildLimitMs) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, kHungStatus);
    WaitForSingleObject(child.hProcess, INFINITE);
  }
  reader.join();
  CloseHandle(readEnd);
  RemoveTree(temp);

  const std::size_t mark = result.out.find(kBodyMark);
  result.out.erase(0, mark == std::string::npos ? result.out.size() : mark + sizeof kBodyMark - 1);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  if (status == kLostStatus) {
    ADD_FAILURE() << "the child's run of the test did not come to RunInChild call " << PathText(childPath)
                  << ": the course before it differs from this one";
  }
  result.exited = status < kFirstFailureStatus;
  result.status = static_cast<int>(status);
  TestCourse.levels[depth].results.push_back(result);
  return result;
}
