// The console device's ways out that no end-to-end run can reach: the
// console's control events, which wine never delivers, handed to the
// device's handler directly as the system would on a thread of its own; and
// a crash, std::terminate and abort. Each runs in a child in the tests' own
// console, and the console must be given back whichever way it ends.

#include "terminal/windows_console_device.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/console.h"
#include "console_window.h"
#include "files/run_time_stop.h"
#include "terminal/windows_console_cells.h"
#include "support/test_support.h"

namespace {

constexpr DWORD kBreakStatus = 255;
constexpr DWORD kHangUpStatus = 129;
constexpr DWORD kAbortStatus = 3;
constexpr DWORD kAccessViolation = 0xC0000005;
constexpr int kStopCode = 2;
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

HANDLE OpenConsoleInput() {
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// One key pressed, as the console's own keyboard would report it.
void PressKey(WORD virtualKey, wchar_t character, DWORD controls = 0) {
  HANDLE input = OpenConsoleInput();
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  key.Event.KeyEvent.uChar.UnicodeChar = character;
  key.Event.KeyEvent.dwControlKeyState = controls;
  DWORD written = 0;
  WriteConsoleInputW(input, &key, 1, &written);
  CloseHandle(input);
}

DWORD InputModeNow() {
  HANDLE input = OpenConsoleInput();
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

// Ctrl-Break, and Ctrl-C as an event: typed with processed input off it
// is a key, so as an event it comes from another program, such as cmd
// ending itself by it; the program must not go on reading keys meant for
// the shell.
TEST(WindowsConsoleDevice, CtrlBreakAndCtrlCAsEventsWakeTheKeyWaitAndEndWithCaretCAnd255) {
  const struct {
    const char* what;
    DWORD event;
  } cases[] = {{"Ctrl-Break", CTRL_BREAK_EVENT}, {"Ctrl-C", CTRL_C_EVENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = PreparedConsole();
    ASSERT_TRUE(window);
    static DWORD event = 0;
    event = c.event;
    const ChildResult result = RunInChild([] {
      TakeTheConsole();
      std::thread([] {
        ::Sleep(200);
        if (!WindowsConsoleDevice::HandleControlEvent(event)) TerminateProcess(GetCurrentProcess(), kNotHandled);
      }).detach();
      ReadKey();
    });
    EXPECT_EQ(static_cast<DWORD>(result.status), kBreakStatus);
    EXPECT_TRUE(GivenBackWithTheScreenKept(*window, "waiting^C"));
  }
}

TEST(WindowsConsoleDevice, CtrlCTypedIsTheKey3) {
  auto window = PreparedConsole();
  ASSERT_TRUE(window);
  const ChildResult result = RunInChild([] {
    TakeTheConsole();
    std::thread([] {
      ::Sleep(200);
      PressKey('C', 3, LEFT_CTRL_PRESSED);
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

// Started by a double-click, the console is the program's alone and closes
// with it: after a stop or a break the window waits for a key, never after
// the normal end or a hang-up. The child takes a console of its own and
// watches it from a thread of its own, which no console counts as another
// process: once the notice shows it says so and presses a key.
constexpr char kNoticeSeen[] = "notice seen";

std::string RowOfTheCursor() {
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  const SHORT width = static_cast<SHORT>(info.dwSize.X);
  std::wstring cells(static_cast<std::size_t>(width), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output, cells.data(), static_cast<DWORD>(width), COORD{0, info.dwCursorPosition.Y},
                              &read);
  CloseHandle(output);
  return std::string(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(read));
}

void WatchForTheNoticeThenPressAKey() {
  std::thread([] {
    for (;;) {
      if (RowOfTheCursor().find(WindowsConsoleDevice::CloseNotice) != std::string::npos) break;
      ::Sleep(20);
    }
    std::printf("%s\n", kNoticeSeen);
    std::fflush(stdout);
    // Still waiting, whatever time passes.
    ::Sleep(300);
    PressKey(VK_SPACE, L' ');
  }).detach();
}

void TakeAConsoleOfItsOwn() {
  FreeConsole();
  if (!AllocConsole()) std::_Exit(kNoDevice);
  TakeTheConsole();
  WatchForTheNoticeThenPressAKey();
}

TEST(WindowsConsoleDevice, AConsoleOfItsOwnWaitsForAKeyAfterAStopOrABreakButNotAfterTheNormalEndOrAHangUp) {
  const struct {
    const char* what;
    void (*end)();
    DWORD status;
    bool waits;
  } cases[] = {
      {"a break",
       [] {
         WindowsConsoleDevice::HandleControlEvent(CTRL_BREAK_EVENT);
         ReadKey();
       },
       kBreakStatus, true},
      {"a run-time stop",
       [] {
         SetRunTimeStopHook(RestoreConsoleDevice);
         RunTimeStop(kStopCode, "ApplyUndoPatch opening", "DOOM2.EXE");
       },
       kStopCode, true},
      {"the normal end",
       [] {
         SetForeground(15);
         SetBackground(0);
         ClearScreen();
         EndProcess(0);
       },
       0, false},
      {"a hang-up",
       [] {
         std::thread([] { WindowsConsoleDevice::HandleControlEvent(CTRL_CLOSE_EVENT); }).detach();
         ReadKey();
       },
       kHangUpStatus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    static void (*end)() = nullptr;
    end = c.end;
    const ChildResult result = RunInChild([] {
      TakeAConsoleOfItsOwn();
      end();
    });
    EXPECT_EQ(static_cast<DWORD>(result.status), c.status);
    EXPECT_EQ(result.out.find(kNoticeSeen) != std::string::npos, c.waits) << result.out;
  }
}

// Where the console has no sequences it gets the PC's colour table for the
// run, and its own back, its window the same size throughout. Wine's
// console keeps its table whatever it is given, so there only the giving
// back and the window can be seen.
bool TablesEqual(const COLORREF* a, const std::array<std::uint32_t, 16>& b) {
  return std::equal(b.begin(), b.end(), a);
}

TEST(WindowsConsoleDevice, TheAttributesGetThePcsColourTableAndTheConsoleItsOwnBack) {
  auto window = PreparedConsole();
  ASSERT_TRUE(window);
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFOEX before{};
  before.cbSize = sizeof before;
  ASSERT_TRUE(GetConsoleScreenBufferInfoEx(output, &before));
  const ChildResult result = RunInChild([] {
    TakeTheConsole();
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFOEX during{};
    during.cbSize = sizeof during;
    GetConsoleScreenBufferInfoEx(out, &during);
    std::printf("pc table %d window %dx%d\n", TablesEqual(during.ColorTable, PcColourTable()) ? 1 : 0,
                during.srWindow.Right - during.srWindow.Left + 1, during.srWindow.Bottom - during.srWindow.Top + 1);
    std::fflush(stdout);
    EndProcess(0);
  });
  EXPECT_EQ(result.status, 0);
  CONSOLE_SCREEN_BUFFER_INFOEX after{};
  after.cbSize = sizeof after;
  ASSERT_TRUE(GetConsoleScreenBufferInfoEx(output, &after));
  CloseHandle(output);
  EXPECT_TRUE(std::equal(std::begin(before.ColorTable), std::end(before.ColorTable), std::begin(after.ColorTable)));
  EXPECT_EQ(after.srWindow.Right - after.srWindow.Left, before.srWindow.Right - before.srWindow.Left);
  EXPECT_EQ(after.srWindow.Bottom - after.srWindow.Top, before.srWindow.Bottom - before.srWindow.Top);
  EXPECT_NE(result.out.find("window 80x25"), std::string::npos) << result.out;
  if (result.out.find("pc table 1") == std::string::npos) {
    GTEST_SKIP() << "this console keeps its own colour table whatever it is given (wine's does)";
  }
}

}  // namespace
