// The console device's ways out that no end-to-end run can reach: the
// console's control events, which wine never delivers, handed to the
// device's handler directly as the system would on a thread of its own; and
// a crash, std::terminate and abort. Each runs in a child in the tests' own
// console, and the console must be given back whichever way it ends.

#include "terminal/windows_console_device.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/console.h"
#include "console_window.h"
#include "support/test_support.h"

namespace {

constexpr DWORD kBreakStatus = 255;
constexpr DWORD kHangUpStatus = 129;
constexpr DWORD kAbortStatus = 3;
constexpr DWORD kAccessViolation = 0xC0000005;
// How a child ends when what it checks for itself goes wrong.
constexpr int kNoDevice = 90;
constexpr int kNotHandled = 91;
constexpr int kReturnedBeforeGivenBack = 92;
constexpr int kWrongKey = 93;
// A hang-up is taken at the first text write after this delay, so the
// handler must wait at least this long for the console to be given back.
constexpr int kBusyMs = 1000;

std::unique_ptr<e2e::ConsoleWindow> PreparedConsole() {
  std::string error;
  auto window = e2e::ConsoleWindow::Prepare(80, 25, &error);
  EXPECT_TRUE(window) << error;
  return window;
}

DWORD InputModeNow() {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  CloseHandle(input);
  return mode;
}

// In the child: the device taken and a screen drawn on it, "waiting" at the
// top left on blue.
void TakeTheConsole() {
  char reason[128];
  WindowsConsoleDevice* device = WindowsConsoleDevice::Open(reason, sizeof reason);
  if (device == nullptr) std::_Exit(kNoDevice);
  SetConsoleDevice(device);
  SetTextMode();
  SetForeground(15);
  SetBackground(1);
  ClearScreen();
  WriteText("waiting");
  FlushScreen();
}

::testing::AssertionResult GivenBackWithTheScreenKept(e2e::ConsoleWindow& window, const char* text) {
  window.Refresh();
  if (!(window.State() == window.StateAtStart())) {
    return ::testing::AssertionFailure() << "the console is left with " << e2e::Describe(window.State()) << "; it had "
                                         << e2e::Describe(window.StateAtStart());
  }
  if (!window.Find(text)) return ::testing::AssertionFailure() << "no \"" << text << "\" on\n" << window.Dump();
  return ::testing::AssertionSuccess();
}

TEST(WindowsConsoleDevice, CtrlBreakWakesTheKeyWaitAndEndsWithCaretCAnd255) {
  auto window = PreparedConsole();
  ASSERT_TRUE(window);
  const ChildResult result = RunInChild([] {
    TakeTheConsole();
    std::thread([] {
      ::Sleep(200);
      if (!WindowsConsoleDevice::HandleControlEvent(CTRL_BREAK_EVENT))
        TerminateProcess(GetCurrentProcess(), kNotHandled);
    }).detach();
    ReadKey();
  });
  EXPECT_EQ(static_cast<DWORD>(result.status), kBreakStatus);
  EXPECT_TRUE(GivenBackWithTheScreenKept(*window, "waiting^C"));
}

TEST(WindowsConsoleDevice, CtrlCIsNoBreakButTheKey3TypedIsAKey) {
  auto window = PreparedConsole();
  ASSERT_TRUE(window);
  const ChildResult result = RunInChild([] {
    TakeTheConsole();
    if (!WindowsConsoleDevice::HandleControlEvent(CTRL_C_EVENT)) std::_Exit(kNotHandled);
    std::thread([] {
      ::Sleep(200);
      HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
      INPUT_RECORD key{};
      key.EventType = KEY_EVENT;
      key.Event.KeyEvent.bKeyDown = TRUE;
      key.Event.KeyEvent.wRepeatCount = 1;
      key.Event.KeyEvent.wVirtualKeyCode = 'C';
      key.Event.KeyEvent.uChar.UnicodeChar = 3;
      key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
      DWORD written = 0;
      WriteConsoleInputW(input, &key, 1, &written);
    }).detach();
    const std::uint8_t key = ReadKey();
    EndProcess(key == 3 && PendingBreak == 0 ? 0 : kWrongKey);
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(GivenBackWithTheScreenKept(*window, "waiting"));
}

// Closing the window, logging off and shutting down: the system ends the
// process as soon as the handler returns, so it must not return before the
// program has taken the hang-up and given the console back.
TEST(WindowsConsoleDevice, AHangUpEndsWith129AndItsHandlerReturnsOnlyOnceTheConsoleIsGivenBack) {
  const struct {
    const char* what;
    DWORD event;
  } cases[] = {{"close", CTRL_CLOSE_EVENT}, {"logoff", CTRL_LOGOFF_EVENT}, {"shutdown", CTRL_SHUTDOWN_EVENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = PreparedConsole();
    ASSERT_TRUE(window);
    static DWORD event = 0;
    static DWORD modeBefore = 0;
    event = c.event;
    modeBefore = window->StateAtStart().inputMode;
    const ChildResult result = RunInChild([] {
      TakeTheConsole();
      std::thread([] {
        if (!WindowsConsoleDevice::HandleControlEvent(event)) TerminateProcess(GetCurrentProcess(), kNotHandled);
        if (InputModeNow() != modeBefore) TerminateProcess(GetCurrentProcess(), kReturnedBeforeGivenBack);
      }).detach();
      Delay(kBusyMs);
      WriteText(".");
    });
    EXPECT_EQ(static_cast<DWORD>(result.status), kHangUpStatus);
    EXPECT_TRUE(GivenBackWithTheScreenKept(*window, "waiting."));
  }
}

TEST(WindowsConsoleDevice, ACrashTerminateAndAbortGiveTheConsoleBack) {
  const struct {
    const char* what;
    void (*end)();
    DWORD status;
  } cases[] = {
      {"an unhandled access violation", [] { *static_cast<volatile int*>(nullptr) = 0; }, kAccessViolation},
      {"an exception nobody catches", [] { throw std::runtime_error("uncaught"); }, kAbortStatus},
      {"abort", [] { std::abort(); }, kAbortStatus},
  };
  // Each ends on a thread of its own, where nothing of the test framework's
  // catches it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = PreparedConsole();
    ASSERT_TRUE(window);
    static void (*end)() = nullptr;
    end = c.end;
    const ChildResult result = RunInChild([] {
      TakeTheConsole();
      std::thread(end).join();
    });
    EXPECT_EQ(static_cast<DWORD>(result.status), c.status);
    EXPECT_TRUE(GivenBackWithTheScreenKept(*window, "waiting"));
  }
}

}  // namespace
