#include "terminal/windows_console_device.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "console/pc_colours.h"
#include "console/screen_layout.h"
#include "terminal/cp437.h"
#include "terminal/focus_click_filter.h"
#include "terminal/windows_console_input.h"

static_assert(WindowsKey::Cancel == VK_CANCEL && WindowsKey::Back == VK_BACK && WindowsKey::Tab == VK_TAB &&
                  WindowsKey::Clear == VK_CLEAR && WindowsKey::Return == VK_RETURN && WindowsKey::Shift == VK_SHIFT &&
                  WindowsKey::Control == VK_CONTROL && WindowsKey::Menu == VK_MENU && WindowsKey::Escape == VK_ESCAPE &&
                  WindowsKey::Prior == VK_PRIOR && WindowsKey::Next == VK_NEXT && WindowsKey::End == VK_END &&
                  WindowsKey::Home == VK_HOME && WindowsKey::Left == VK_LEFT && WindowsKey::Up == VK_UP &&
                  WindowsKey::Right == VK_RIGHT && WindowsKey::Down == VK_DOWN && WindowsKey::Insert == VK_INSERT &&
                  WindowsKey::Delete == VK_DELETE && WindowsKey::Numpad0 == VK_NUMPAD0 &&
                  WindowsKey::Numpad9 == VK_NUMPAD9 && WindowsKey::F1 == VK_F1 && WindowsKey::F10 == VK_F10 &&
                  WindowsKey::F11 == VK_F11 && WindowsKey::F12 == VK_F12,
              "the virtual key codes are Windows' own");
static_assert(WindowsKey::RightAltPressed == RIGHT_ALT_PRESSED && WindowsKey::LeftAltPressed == LEFT_ALT_PRESSED &&
                  WindowsKey::RightCtrlPressed == RIGHT_CTRL_PRESSED &&
                  WindowsKey::LeftCtrlPressed == LEFT_CTRL_PRESSED && WindowsKey::ShiftPressed == SHIFT_PRESSED &&
                  WindowsKey::EnhancedKey == ENHANCED_KEY &&
                  WindowsKey::LeftButtonPressed == FROM_LEFT_1ST_BUTTON_PRESSED &&
                  WindowsKey::RightButtonPressed == RIGHTMOST_BUTTON_PRESSED,
              "the key states and buttons are Windows' own");

namespace {

// The console's attribute has the PC's layout (pc_colours.h: blue, green,
// red and intensity for the foreground, then the same for the background),
// but its top bit brightens the background where the PC's blinks.
constexpr WCHAR Blank = L' ';
constexpr WCHAR BellCharacter = L'\a';

// SIGHUP's number on POSIX, which Windows lacks: a hang-up ends with 129
// on both.
constexpr int HangUpSignal = 1;

// The console's input while the program runs: no line editing, no echo,
// Ctrl-C as a key, the mouse and size changes reported, QuickEdit off so
// that clicks reach the program instead of selecting text.
constexpr DWORD RunningInputMode = ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT;

constexpr int QueueSize = 64;
constexpr DWORD RecordsPerRead = 16;

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE Output = INVALID_HANDLE_VALUE;
// Set by the control handler's thread to end a wait; set by Restore for a
// control handler that waits for the console to be given back.
HANDLE Wake = nullptr;
HANDLE GivenBack = nullptr;

DWORD FoundInputMode = 0;
DWORD FoundOutputMode = 0;
CONSOLE_CURSOR_INFO FoundCursor{};
WORD OwnAttribute = 0;
bool StandardOutputIsConsole = false;

// Where the program's screen lies in the console's buffer: at the window's
// top left, as much of 80 x 25 as the window shows.
SHORT OriginX = 0;
SHORT OriginY = 0;
int WindowColumns = 0;
int WindowRows = 0;
int VisibleColumns = 0;
int VisibleRows = 0;

std::uint8_t Frame[SlotSize] = {};
int FrameCursorColumn = 1;
int FrameCursorRow = 1;
bool Framed = false;
// What the console shows of the screen, and whether that is known.
CHAR_INFO Shown[ScreenRows][ScreenColumns] = {};
bool ShownKnown = false;
bool MarginsErased = false;
COORD ShownCursor{-1, -1};

std::atomic<bool> Taken{false};
std::atomic<bool> Restored{false};
std::atomic<long long> CellsWrittenCount{0};

FocusClickFilter FocusClicks;
InputEvent Queue[QueueSize] = {};
int QueueStart = 0;
int QueueEnd = 0;

WindowsConsoleDevice* TheDevice = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER EarlierFilter = nullptr;
std::terminate_handler EarlierTerminate = nullptr;

long long NowMs() { return static_cast<long long>(GetTickCount64()); }

void NoteHangUp() {
  if (PendingBreak == 0) PendingBreak = HangUpSignal;
}

void Measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Output, &info)) {
    WindowColumns = WindowRows = VisibleColumns = VisibleRows = 0;
    return;
  }
  OriginX = info.srWindow.Left;
  OriginY = info.srWindow.Top;
  WindowColumns = info.srWindow.Right - info.srWindow.Left + 1;
  WindowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
  VisibleColumns = std::clamp(WindowColumns, 0, ScreenColumns);
  VisibleRows = std::clamp(WindowRows, 0, ScreenRows);
  ShownKnown = false;
  MarginsErased = false;
  ShownCursor = COORD{-1, -1};
}

void Fill(SHORT x, SHORT y, int count, WORD attribute) {
  if (count <= 0) return;
  DWORD done = 0;
  FillConsoleOutputCharacterW(Output, Blank, static_cast<DWORD>(count), COORD{x, y}, &done);
  FillConsoleOutputAttribute(Output, attribute, static_cast<DWORD>(count), COORD{x, y}, &done);
}

// The window's cells outside the 80 x 25 screen, in the console's own colours.
void EraseMargins() {
  for (int row = 0; row < WindowRows; ++row) {
    const SHORT y = static_cast<SHORT>(OriginY + row);
    const int from = row < VisibleRows ? VisibleColumns : 0;
    Fill(static_cast<SHORT>(OriginX + from), y, WindowColumns - from, OwnAttribute);
  }
  MarginsErased = true;
}

CHAR_INFO CellOf(const std::uint8_t* frame, int column, int row) {
  const std::uint8_t* cell = frame + CellOffset(column + 1, row + 1);
  CHAR_INFO out{};
  if (cell[0] == Cp437FullBlock) {
    // A blank on the block's colour, as the terminal shows it: no font
    // leaves seams between the shadow's cells then.
    const WORD colour = cell[1] & ForegroundBits;
    out.Char.UnicodeChar = Blank;
    out.Attributes = static_cast<WORD>(colour | (colour << BackgroundShift));
    return out;
  }
  out.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell[0]));
  out.Attributes = static_cast<WORD>(cell[1] & ~BlinkBit);
  return out;
}

bool Same(const CHAR_INFO& a, const CHAR_INFO& b) {
  return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

// Writes the cells of one row from..to (inclusive) as they are in Shown.
void WriteRun(int row, int from, int to) {
  SMALL_RECT region{static_cast<SHORT>(OriginX + from), static_cast<SHORT>(OriginY + row),
                    static_cast<SHORT>(OriginX + to), static_cast<SHORT>(OriginY + row)};
  WriteConsoleOutputW(Output, &Shown[row][0], COORD{ScreenColumns, 1}, COORD{static_cast<SHORT>(from), 0}, &region);
  CellsWrittenCount += to - from + 1;
}

void Paint() {
  if (!Framed || Restored) return;
  if (!MarginsErased) EraseMargins();
  for (int row = 0; row < VisibleRows; ++row) {
    int runStart = -1;
    for (int column = 0; column <= VisibleColumns; ++column) {
      bool changed = false;
      if (column < VisibleColumns) {
        const CHAR_INFO cell = CellOf(Frame, column, row);
        changed = !ShownKnown || !Same(cell, Shown[row][column]);
        Shown[row][column] = cell;
      }
      if (changed && runStart < 0) runStart = column;
      if (!changed && runStart >= 0) {
        WriteRun(row, runStart, column - 1);
        runStart = -1;
      }
    }
  }
  ShownKnown = true;
  const int column = FrameCursorColumn - 1;
  const int row = FrameCursorRow - 1;
  // A cursor outside the window would make the console scroll to it.
  if (column < VisibleColumns && row < VisibleRows) {
    const COORD at{static_cast<SHORT>(OriginX + column), static_cast<SHORT>(OriginY + row)};
    if (at.X != ShownCursor.X || at.Y != ShownCursor.Y) {
      SetConsoleCursorPosition(Output, at);
      ShownCursor = at;
    }
  }
}

bool ClearedBlack() {
  for (int at = 0; at < SlotSize; at += 2) {
    if (Frame[at] != Blank || (Frame[at + 1] & (BackgroundBits | BlinkBit)) != 0) return false;
  }
  return true;
}

void GiveBack() {
  if (!Taken || Restored.exchange(true)) return;
  if (Framed && ClearedBlack()) {
    for (int row = 0; row < WindowRows; ++row) {
      Fill(OriginX, static_cast<SHORT>(OriginY + row), WindowColumns, OwnAttribute);
    }
    SetConsoleCursorPosition(Output, COORD{OriginX, OriginY});
  }
  SetConsoleMode(Input, FoundInputMode);
  SetConsoleMode(Output, FoundOutputMode);
  SetConsoleCursorInfo(Output, &FoundCursor);
  SetEvent(GivenBack);
}

void Enqueue(const InputEvent* events, int count) {
  for (int i = 0; i < count && QueueEnd < QueueSize; ++i) Queue[QueueEnd++] = events[i];
}

// Turns one record into events; returns how many, at most room.
int Translate(const INPUT_RECORD& record, InputEvent* out, int room) {
  InputEvent event{};
  switch (record.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const KeyRecordMeaning meaning = MeaningOfKeyRecord(
          ConsoleKeyRecord{key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode, key.wVirtualScanCode,
                           static_cast<std::uint16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
      if (meaning.kind == KeyRecordMeaning::Kind::Break) {
        PendingBreak = SIGINT;
        return 0;
      }
      if (meaning.kind != KeyRecordMeaning::Kind::Key) return 0;
      const int strokes = std::min(meaning.strokes, room);
      event.kind = InputEvent::Kind::Key;
      event.key = meaning.key;
      for (int i = 0; i < strokes; ++i) out[i] = event;
      return strokes;
    }
    case MOUSE_EVENT: {
      if (room <= 0) return 0;
      const MOUSE_EVENT_RECORD& mouse = record.Event.MouseEvent;
      event.kind = InputEvent::Kind::Mouse;
      event.mouse = MeaningOfMouseRecord(
          ConsoleMouseRecord{mouse.dwMousePosition.X, mouse.dwMousePosition.Y, mouse.dwButtonState}, OriginX, OriginY);
      out[0] = event;
      return 1;
    }
    case FOCUS_EVENT:
      if (!record.Event.FocusEvent.bSetFocus || room <= 0) return 0;
      event.kind = InputEvent::Kind::FocusIn;
      out[0] = event;
      return 1;
    case WINDOW_BUFFER_SIZE_EVENT:
      Measure();
      Paint();
      return 0;
    default:
      return 0;
  }
}

// Takes in every record that has arrived while the queue has room. The
// records are only peeked at first, so the read never waits.
void ReadArrived() {
  if (QueueStart == QueueEnd) QueueStart = QueueEnd = 0;
  while (PendingBreak == 0) {
    const int room = QueueSize - QueueEnd;
    if (room <= 0) return;
    // Wine sometimes leaves the handle unsignalled until the console is
    // asked how much it holds.
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(Input, &waiting)) {
      NoteHangUp();
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD records[RecordsPerRead];
    DWORD arrived = 0;
    if (!PeekConsoleInputW(Input, records, std::min<DWORD>(RecordsPerRead, static_cast<DWORD>(room)), &arrived)) {
      NoteHangUp();
      return;
    }
    if (arrived == 0) return;
    DWORD taken = 0;
    if (!ReadConsoleInputW(Input, records, arrived, &taken)) {
      NoteHangUp();
      return;
    }
    InputEvent batch[QueueSize];
    int count = 0;
    for (DWORD i = 0; i < taken; ++i) count += Translate(records[i], batch + count, room - count);
    count = FocusClicks.Apply(batch, count, NowMs());
    Enqueue(batch, count);
  }
}

int TakeQueued(InputEvent* events, int capacity) {
  const int count = std::min(capacity, QueueEnd - QueueStart);
  std::copy(Queue + QueueStart, Queue + QueueStart + count, events);
  QueueStart += count;
  return count;
}

BOOL WINAPI ControlHandler(DWORD event) { return WindowsConsoleDevice::HandleControlEvent(event) ? TRUE : FALSE; }

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  GiveBack();
  return EarlierFilter != nullptr ? EarlierFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate() {
  GiveBack();
  if (EarlierTerminate != nullptr) EarlierTerminate();
  std::abort();
}

void OnAbort(int) { GiveBack(); }

void RestoreAtExit() { GiveBack(); }

void CloseConsoleHandles() {
  if (Input != INVALID_HANDLE_VALUE) CloseHandle(Input);
  if (Output != INVALID_HANDLE_VALUE) CloseHandle(Output);
  Input = Output = INVALID_HANDLE_VALUE;
}

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

}  // namespace

WindowsConsoleDevice* WindowsConsoleDevice::Open(char* reason, std::size_t reasonSize) {
  if (TheDevice != nullptr) return TheDevice;
  Input = OpenConsoleFile(L"CONIN$");
  Output = OpenConsoleFile(L"CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (Input == INVALID_HANDLE_VALUE || Output == INVALID_HANDLE_VALUE || !GetConsoleMode(Input, &FoundInputMode) ||
      !GetConsoleMode(Output, &FoundOutputMode) || !GetConsoleScreenBufferInfo(Output, &info) ||
      !GetConsoleCursorInfo(Output, &FoundCursor)) {
    CloseConsoleHandles();
    std::snprintf(reason, reasonSize, "no console to run in");
    return nullptr;
  }
  Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  GivenBack = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (Wake == nullptr || GivenBack == nullptr) {
    CloseConsoleHandles();
    std::snprintf(reason, reasonSize, "cannot wait on the console");
    return nullptr;
  }
  OwnAttribute = info.wAttributes;
  DWORD mode = 0;
  StandardOutputIsConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
  Measure();

  // Every way out is covered before anything changes.
  static WindowsConsoleDevice device;
  TheDevice = &device;
  Taken = true;
  std::atexit(RestoreAtExit);
  SetConsoleCtrlHandler(ControlHandler, TRUE);
  EarlierFilter = SetUnhandledExceptionFilter(OnUnhandledException);
  EarlierTerminate = std::set_terminate(OnTerminate);
  std::signal(SIGABRT, OnAbort);

  FlushConsoleInputBuffer(Input);
  SetConsoleMode(Input, RunningInputMode);
  return TheDevice;
}

void WindowsConsoleDevice::Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) {
  std::copy(slot0, slot0 + SlotSize, Frame);
  FrameCursorColumn = cursorColumn;
  FrameCursorRow = cursorRow;
  Framed = true;
  Paint();
}

int WindowsConsoleDevice::WaitInput(int timeoutMs, InputEvent* events, int capacity) {
  if (Restored || capacity <= 0) {
    Sleep(std::max(timeoutMs, 0));
    return 0;
  }
  const long long deadline = timeoutMs >= 0 ? NowMs() + timeoutMs : -1;
  for (;;) {
    if (PendingBreak != 0) return 0;
    // The console is asked what it holds before every wait (see
    // ReadArrived), so a wait never starts on input that has arrived.
    ReadArrived();
    if (QueueStart < QueueEnd) return TakeQueued(events, capacity);
    if (PendingBreak != 0) return 0;
    DWORD wait = INFINITE;
    if (deadline >= 0) {
      const long long left = deadline - NowMs();
      if (left <= 0) return 0;
      wait = static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
    }
    const HANDLE handles[2] = {Input, Wake};
    if (WaitForMultipleObjects(2, handles, FALSE, wait) == WAIT_FAILED) {
      // The console is gone: no input ever again.
      NoteHangUp();
      return 0;
    }
  }
}

void WindowsConsoleDevice::Sleep(int ms) {
  if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

void WindowsConsoleDevice::ToneOn(int) { Bell(); }

void WindowsConsoleDevice::ToneOff() {}

void WindowsConsoleDevice::Bell() {
  if (Restored) return;
  DWORD mode = 0;
  // Written through the console, which rings it without moving the cursor,
  // but only where it is not shown as a glyph.
  if (!GetConsoleMode(Output, &mode) || (mode & ENABLE_PROCESSED_OUTPUT) == 0) return;
  DWORD written = 0;
  WriteConsoleW(Output, &BellCharacter, 1, &written, nullptr);
}

void WindowsConsoleDevice::Restore() { GiveBack(); }

bool WindowsConsoleDevice::ShowsStandardOutput() const { return StandardOutputIsConsole; }

bool WindowsConsoleDevice::HandleControlEvent(std::uint32_t event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      PendingBreak = SIGINT;
      if (Wake != nullptr) SetEvent(Wake);
      return true;
    case CTRL_C_EVENT:
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      NoteHangUp();
      if (Wake != nullptr) SetEvent(Wake);
      if (GivenBack != nullptr) WaitForSingleObject(GivenBack, HangUpGraceMs);
      return true;
    default:
      return false;
  }
}

long long WindowsConsoleDevice::CellsWritten() { return CellsWrittenCount; }
