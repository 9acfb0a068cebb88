// The test helpers on Windows. Windows cannot fork, so a child is the test
// program run again on the one test, the way GoogleTest runs a death test
// there: it goes through the test's course up to the same RunInChild call,
// in a scratch directory of its own and with the results of the earlier
// calls handed back unchanged, then runs the body in the parent's current
// directory. Its standard output is the parent's pipe from the start, as a
// program's would be; what the test run wrote there before the body is
// dropped by the parent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// What a child is told, in its environment.
constexpr char kCallVariable[] = "UQ_CHILD_CALL";        // which call of the test it runs
constexpr char kDirectoryVariable[] = "UQ_CHILD_DIR";    // where the body runs
constexpr char kResultsVariable[] = "UQ_CHILD_RESULTS";  // a file with the earlier calls' results

// Written by the child just before the body: its output starts after it.
constexpr char kBodyMark[] = "\x01uninstqz child body\x02";

// How a child ends when it is not let to end by itself: as a hang (its
// body ran 10 s), or having lost its way (its test ended before the call).
// Both are NTSTATUS failures, which no exit status the tests use can be.
constexpr DWORD kHungStatus = 0xC00000B5;  // STATUS_IO_TIMEOUT
constexpr DWORD kLostStatus = 0xC0000225;  // STATUS_NOT_FOUND
constexpr DWORD kFirstFailureStatus = 0xC0000000;
constexpr DWORD kBodyLimitMs = 10000;
// The run up to the call comes on top of the body's time.
constexpr DWORD kChildLimitMs = 120000;

// Handles are multiples of 4; a small test process holds few, and low.
constexpr std::uintptr_t kHandleStep = 4;
constexpr std::uintptr_t kHighestHandle = 1u << 14;

std::vector<std::string>& LiveScratchDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

bool IsChild() { return std::getenv(kCallVariable) != nullptr; }

// The RunInChild calls of the test now running.
struct Calls {
  int next = 0;
  std::vector<ChildResult> results;  // what each earlier call gave
};
Calls TestCalls;

void SaveResults(const std::string& path, const std::vector<ChildResult>& results) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const ChildResult& r : results) {
    out << r.exited << ' ' << r.status << ' ' << r.out.size() << ' ';
    out.write(r.out.data(), static_cast<std::streamsize>(r.out.size()));
  }
  if (!out) ADD_FAILURE() << "writing " << path;
}

std::vector<ChildResult> LoadResults(const char* path) {
  std::vector<ChildResult> results;
  std::ifstream in(path, std::ios::binary);
  ChildResult r;
  std::size_t size = 0;
  while (in >> r.exited >> r.status >> size && in.get() == ' ') {
    r.out.assign(size, '\0');
    in.read(r.out.data(), static_cast<std::streamsize>(size));
    results.push_back(r);
  }
  return results;
}

class ChildCourse : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    TestCalls = Calls{};
    if (IsChild()) TestCalls.results = LoadResults(std::getenv(kResultsVariable));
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
// kBodyLimitMs as a hang, as alarm() does on POSIX.
[[noreturn]] void RunBody(void (*call)(void*), void* context) {
  if (!SetCurrentDirectoryA(std::getenv(kDirectoryVariable))) _exit(static_cast<int>(kLostStatus));
  std::error_code ignored;
  for (const std::string& dir : LiveScratchDirs()) std::filesystem::remove_all(dir, ignored);
  std::fflush(nullptr);
  if (_write(1, kBodyMark, sizeof kBodyMark - 1) != sizeof kBodyMark - 1) _exit(static_cast<int>(kLostStatus));
  std::thread([] {
    Sleep(kBodyLimitMs);
    TerminateProcess(GetCurrentProcess(), kHungStatus);
  }).detach();
  call(context);
  _exit(0);
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

}  // namespace

ScratchDir::ScratchDir() {
  const std::string base = TempPath();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::string candidate = base + UniqueName("uq");
    if (CreateDirectoryA(candidate.c_str(), nullptr)) path_ = candidate;
  }
  std::error_code error;
  previous_ = std::filesystem::current_path(error).string();
  if (path_.empty() || error || !SetCurrentDirectoryA(path_.c_str())) {
    ADD_FAILURE() << "making a scratch directory in " << base;
    std::abort();
  }
  LiveScratchDirs().push_back(path_);
}

ScratchDir::~ScratchDir() {
  auto& live = LiveScratchDirs();
  live.erase(std::remove(live.begin(), live.end(), path_), live.end());
  if (!SetCurrentDirectoryA(previous_.c_str())) ADD_FAILURE() << "leaving " << path_;
  // Windows erases no read-only file.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ignored);
}

// Wine always answers 0 to GetProcessHandleCount, so the handles are counted
// one by one.
int OpenDescriptors() {
  int count = 0;
  DWORD flags = 0;
  for (std::uintptr_t value = kHandleStep; value <= kHighestHandle; value += kHandleStep) {
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

ChildResult RunInChildImpl(void (*call)(void*), void* context) {
  ChildResult result;
  const int index = TestCalls.next++;
  if (IsChild()) {
    if (index == std::atoi(std::getenv(kCallVariable))) RunBody(call, context);
    if (static_cast<std::size_t>(index) < TestCalls.results.size()) return TestCalls.results[index];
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

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: " << GetLastError();
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE errors = Inheritable(GetStdHandle(STD_ERROR_HANDLE));

  const std::string resultsPath = TempPath() + UniqueName("uqcalls");
  SaveResults(resultsPath, TestCalls.results);
  SetEnvironmentVariableA(kCallVariable, std::to_string(index).c_str());
  SetEnvironmentVariableA(kDirectoryVariable, directory);
  SetEnvironmentVariableA(kResultsVariable, resultsPath.c_str());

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

  for (const char* variable : {kCallVariable, kDirectoryVariable, kResultsVariable}) {
    SetEnvironmentVariableA(variable, nullptr);
  }
  CloseHandle(writeEnd);
  CloseHandle(nul);
  if (errors != nullptr) CloseHandle(errors);
  if (!started) {
    CloseHandle(readEnd);
    DeleteFileA(resultsPath.c_str());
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
  DeleteFileA(resultsPath.c_str());

  const std::size_t mark = result.out.find(kBodyMark);
  result.out.erase(0, mark == std::string::npos ? result.out.size() : mark + sizeof kBodyMark - 1);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  if (status == kLostStatus) {
    ADD_FAILURE() << "the child's run of the test did not come to RunInChild call " << index
                  << ": the course before it differs from this one";
  }
  result.exited = status < kFirstFailureStatus;
  result.status = static_cast<int>(status);
  TestCalls.results.push_back(result);
  return result;
}
