#include "terminal/windows_console_device.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string_view>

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

static_assert(sizeof(char16_t) == sizeof(WCHAR), "the console takes UTF-16");
static_assert(sizeof(ConsoleCell) == sizeof(CHAR_INFO) && offsetof(CHAR_INFO, Attributes) == sizeof(WCHAR),
              "a cell is the console's own");

namespace {

constexpr WCHAR BellCharacter = L'\a';

// SIGHUP's number on POSIX, which Windows lacks: a hang-up ends with 129
// on both.
constexpr int HangUpSignal = 1;

// The console's input while the program runs: no line editing, no echo,
// Ctrl-C as a key, the mouse and size changes reported, QuickEdit off so
// that clicks reach the program instead of selecting text.
constexpr DWORD RunningInputMode = ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT;
// Drawn on with sequences: no wrap at the last column, where the renderer
// always moves the cursor itself, so the bottom right cell never scrolls.
constexpr DWORD SequencesOutputMode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
// Moves the cursor to row 2, column 3: a console that reads sequences goes
// there, one that shows them as text writes them out.
constexpr wchar_t SequencesProbe[] = L"\033[2;3H";
constexpr SHORT ProbeColumn = 2;
constexpr SHORT ProbeRow = 1;

// Wine's console in a terminal: the bell rung, no wrap, no sequences read.
constexpr DWORD PassOnOutputMode = ENABLE_PROCESSED_OUTPUT;

constexpr DWORD RecordsPerRead = 16;
constexpr DWORD ProcessesAsked = 4;

std::atomic<bool> Taken{false};
std::atomic<bool> Restored{false};
std::atomic<bool> HungUp{false};
std::atomic<long long> CellsWrittenCount{0};
// The device's handles as the control handler's thread needs them.
std::atomic<HANDLE> WakeEvent{nullptr};
std::atomic<HANDLE> GivenBackEvent{nullptr};

WindowsConsoleDevice* TheDevice = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER EarlierFilter = nullptr;
std::terminate_handler EarlierTerminate = nullptr;

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

BOOL WINAPI ControlHandler(DWORD event) { return WindowsConsoleDevice::HandleControlEvent(event) ? TRUE : FALSE; }

}  // namespace

WindowsConsoleDevice* WindowsConsoleDevice::Open(char* reason, std::size_t reasonSize) {
  if (TheDevice != nullptr) return TheDevice;
  static WindowsConsoleDevice device;
  if (!device.Take(reason, reasonSize)) return nullptr;
  TheDevice = &device;
  return TheDevice;
}

bool WindowsConsoleDevice::Take(char* reason, std::size_t reasonSize) {
  const HANDLE input = OpenConsoleFile(L"CONIN$");
  const HANDLE output = OpenConsoleFile(L"CONOUT$");
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE givenBack = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const bool console = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
                       GetConsoleMode(input, &inputMode) && GetConsoleMode(output, &outputMode) &&
                       GetConsoleScreenBufferInfo(output, &info) && GetConsoleCursorInfo(output, &cursor);
  if (!console || wake == nullptr || givenBack == nullptr) {
    for (HANDLE handle : {input, output}) {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    for (HANDLE handle : {wake, givenBack}) {
      if (handle != nullptr) CloseHandle(handle);
    }
    std::snprintf(reason, reasonSize, console ? "cannot wait on the console" : "no console to run in");
    return false;
  }
  input_ = input;
  output_ = output;
  wake_ = wake;
  givenBack_ = givenBack;
  WakeEvent = wake;
  GivenBackEvent = givenBack;
  foundInputMode_ = inputMode;
  foundOutputMode_ = outputMode;
  foundCursorSize_ = cursor.dwSize;
  foundCursorVisible_ = cursor.bVisible != FALSE;
  ownAttribute_ = info.wAttributes;
  DWORD mode = 0;
  standardOutputIsConsole_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
  // Wine's console in a Unix terminal has no window to close: the terminal
  // stays after the program, whichever processes shared the console.
  const bool unixTerminal = InAUnixTerminal();
  DWORD processes[ProcessesAsked];
  consoleOfItsOwn_ = GetConsoleProcessList(processes, ProcessesAsked) == 1 && !unixTerminal;

  // Every way out is covered before anything changes.
  Taken = true;
  std::atexit(GiveBackAtExit);
  SetConsoleCtrlHandler(ControlHandler, TRUE);
  EarlierFilter = SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(GiveBackOnCrash));
  EarlierTerminate = std::set_terminate(GiveBackOnTerminate);
  std::signal(SIGABRT, GiveBackOnAbort);

  SetConsoleMode(input_, RunningInputMode);
  // Wine's console in a Unix terminal starts reading the terminal, and
  // puts it in raw mode, only once it is first asked about its input:
  // asked now, what is typed from here on is neither echoed onto the
  // screen nor kept for the question.
  INPUT_RECORD ahead{};
  DWORD peeked = 0;
  PeekConsoleInputW(input_, &ahead, 1, &peeked);
  FlushConsoleInputBuffer(input_);
  if (TakeSequences()) {
    drawing_ = Drawing::Sequences;
  } else if (unixTerminal) {
    drawing_ = Drawing::PassedOn;
    SetConsoleMode(output_, PassOnOutputMode);
    passOnLook_ = LookOfTheUnixTerminal();
    sequences_.SetLook(passOnLook_);
    // Until a program reads or writes its cells, wine's console reaches a
    // cursor moved down with new lines, which scroll the terminal at its
    // bottom; afterwards with cursor positions.
    WCHAR cell = 0;
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output_, &cell, 1, COORD{0, 0}, &read);
  } else {
    TakeColourTable();
  }
  Measure();
  if (drawing_ == Drawing::PassedOn) PassOnText(LookOnTaking(passOnLook_));
  return true;
}

// The look the POSIX build would choose in that terminal, from the
// environment wine passes on. The Linux console's palette is left as it is:
// its sequences have no end that the pieces could tell.
TerminalLook WindowsConsoleDevice::LookOfTheUnixTerminal() {
  TerminalLook look = ChooseTerminalLook(
      std::getenv("TERM"), std::getenv("COLORTERM"),
      CodesetOfLocaleNames(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")).c_str());
  look.linuxPalette = false;
  return look;
}

// utf8, then the units of then, in one pass.
void WindowsConsoleDevice::PassOnText(std::string_view utf8, std::u16string_view then) {
  passOnText_.clear();
  AppendUtf16(passOnText_, utf8);
  passOnText_ += then;
  PassOn(passOnText_);
}

// Wine's console with no window of its own shows nothing itself: it draws
// on the Unix terminal wine runs in, passing what is written on as it is.
// Its window is then a hidden one that only takes messages.
bool WindowsConsoleDevice::InAUnixTerminal() {
  const HMODULE system = GetModuleHandleW(L"ntdll.dll");
  if (system == nullptr || GetProcAddress(system, "wine_get_version") == nullptr) return false;
  const HWND window = GetConsoleWindow();
  if (window == nullptr) return true;
  const HMODULE user = LoadLibraryW(L"user32.dll");
  if (user == nullptr) return false;
  using IsWindowVisibleCall = BOOL(WINAPI*)(HWND);
  const auto isWindowVisible = reinterpret_cast<IsWindowVisibleCall>(
      reinterpret_cast<void*>(GetProcAddress(user, "IsWindowVisible")));
  return isWindowVisible != nullptr && !isWindowVisible(window);
}

// Whether the console takes the sequences and shows what they mean. Wine's
// takes the mode but keeps the sequences as text (in a Unix terminal it
// passes that text on, windows_console_pass_on.h). The probe is written at
// the window's top left, which the first frame overwrites either way.
bool WindowsConsoleDevice::TakeSequences() {
  if (!SetConsoleMode(output_, SequencesOutputMode)) return false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD written = 0;
  bool read = false;
  if (GetConsoleScreenBufferInfo(output_, &info)) {
    const COORD corner{info.srWindow.Left, info.srWindow.Top};
    SetConsoleCursorPosition(output_, corner);
    WriteConsoleW(output_, SequencesProbe, static_cast<DWORD>(std::size(SequencesProbe) - 1), &written, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    read = GetConsoleScreenBufferInfo(output_, &after) &&
           after.dwCursorPosition.X == static_cast<SHORT>(corner.X + ProbeColumn) &&
           after.dwCursorPosition.Y == static_cast<SHORT>(corner.Y + ProbeRow);
  }
  if (read) return true;
  SetConsoleMode(output_, foundOutputMode_);
  return false;
}

// The PC's colours in place of the console's 16 for the run. The window
// is set again as it was: Windows takes the window's right and bottom as
// one past the last cell here, wine as the last cell.
void WindowsConsoleDevice::TakeColourTable() {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(output_, &info)) return;
  std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), foundColourTable_.begin());
  const SMALL_RECT window = info.srWindow;
  const std::array<std::uint32_t, 16> table = PcColourTable();
  std::copy(table.begin(), table.end(), std::begin(info.ColorTable));
  colourTableSet_ = SetConsoleScreenBufferInfoEx(output_, &info) != FALSE;
  SetConsoleWindowInfo(output_, TRUE, &window);
}

void WindowsConsoleDevice::Measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) {
    windowColumns_ = windowRows_ = visibleColumns_ = visibleRows_ = 0;
  } else {
    originX_ = info.srWindow.Left;
    originY_ = info.srWindow.Top;
    windowColumns_ = info.srWindow.Right - info.srWindow.Left + 1;
    windowRows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    visibleColumns_ = std::clamp(windowColumns_, 0, ScreenColumns);
    visibleRows_ = std::clamp(windowRows_, 0, ScreenRows);
  }
  sequences_.Resize(std::max(windowColumns_, 1), std::max(windowRows_, 1));
  if (drawing_ == Drawing::PassedOn) PlantLineEnds();
  diff_.Forget();
  marginsErased_ = false;
  shownCursorX_ = shownCursorY_ = -1;
}

void WindowsConsoleDevice::Fill(int x, int y, int count, std::uint16_t attribute) {
  if (count <= 0) return;
  DWORD done = 0;
  const COORD at{static_cast<SHORT>(x), static_cast<SHORT>(y)};
  FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(count), at, &done);
  FillConsoleOutputAttribute(output_, attribute, static_cast<DWORD>(count), at, &done);
}

// The window's cells outside the 80 x 25 screen, in the console's own colours.
void WindowsConsoleDevice::EraseMargins() {
  for (int row = 0; row < windowRows_; ++row) {
    const int from = row < visibleRows_ ? visibleColumns_ : 0;
    Fill(originX_ + from, originY_ + row, windowColumns_ - from, ownAttribute_);
  }
  marginsErased_ = true;
}

void WindowsConsoleDevice::Paint() {
  if (!framed_ || Restored) return;
  switch (drawing_) {
    case Drawing::Sequences:
      PaintSequences();
      break;
    case Drawing::PassedOn:
      // A window too small for the pieces' lines gets the console's cells.
      if (PiecesFit()) {
        PaintPassedOn();
      } else {
        PaintCells();
      }
      break;
    case Drawing::Cells:
      PaintCells();
      break;
  }
}

void WindowsConsoleDevice::PaintCells() {
  if (!marginsErased_) EraseMargins();
  const int count = diff_.Take(frame_, visibleColumns_, visibleRows_, runs_.data());
  const CellRectangle changed = cells_.Apply(frame_, runs_.data(), count);
  if (!changed.Empty()) {
    SMALL_RECT region{static_cast<SHORT>(originX_ + changed.left), static_cast<SHORT>(originY_ + changed.top),
                      static_cast<SHORT>(originX_ + changed.right), static_cast<SHORT>(originY_ + changed.bottom)};
    WriteConsoleOutputW(output_, reinterpret_cast<const CHAR_INFO*>(cells_.Cells()), COORD{ScreenColumns, ScreenRows},
                        COORD{static_cast<SHORT>(changed.left), static_cast<SHORT>(changed.top)}, &region);
    CellsWrittenCount += static_cast<long long>(changed.right - changed.left + 1) * (changed.bottom - changed.top + 1);
  }
  const int column = frameCursorColumn_ - 1;
  const int row = frameCursorRow_ - 1;
  // A cursor outside the window would make the console scroll to it.
  if (column < visibleColumns_ && row < visibleRows_) {
    const int x = originX_ + column;
    const int y = originY_ + row;
    if (x != shownCursorX_ || y != shownCursorY_) {
      SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
      shownCursorX_ = x;
      shownCursorY_ = y;
    }
  }
}

void WindowsConsoleDevice::PaintSequences() {
  WriteSequences(sequences_.Render(frame_, frameCursorColumn_, frameCursorRow_));
}

// The window holds both lines the pieces are written in, each wide enough
// for a piece.
bool WindowsConsoleDevice::PiecesFit() const {
  return windowColumns_ >= PassOnFewestColumns && windowRows_ > PassOnOtherLine;
}

// The ends of the lines the pieces are written in.
void WindowsConsoleDevice::PlantLineEnds() {
  if (!PiecesFit()) return;
  for (const int row : {PassOnFirstLine, PassOnOtherLine}) {
    DWORD written = 0;
    SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(originX_ + windowColumns_ - 1),
                                            static_cast<SHORT>(originY_ + row)});
    WriteConsoleW(output_, &PassOnLineEnd, 1, &written, nullptr);
  }
}

// Every piece in the same line of the console's buffer; then the console's
// cursor is put where the frame leaves the terminal's, from a line the
// console reaches it from with a move of its own to that very cell.
void WindowsConsoleDevice::PassOn(std::u16string_view units) {
  const int cursorRow = std::clamp(frameCursorRow_ - 1 - sequences_.RowOffset(), 0, std::max(visibleRows_ - 1, 0));
  const int cursorColumn = std::clamp(frameCursorColumn_ - 1, 0, std::max(visibleColumns_ - 1, 0));
  const COORD pieceAt{static_cast<SHORT>(originX_ + PassOnColumn),
                      static_cast<SHORT>(originY_ + PassOnRow(cursorRow))};
  const std::size_t width = static_cast<std::size_t>(std::max(windowColumns_ - PassOnColumn - 1, 1));
  const std::size_t count = pieces_.Split(units, width);
  const auto write = [&](std::u16string_view piece) {
    DWORD written = 0;
    SetConsoleCursorPosition(output_, pieceAt);
    WriteConsoleW(output_, reinterpret_cast<const WCHAR*>(piece.data()), static_cast<DWORD>(piece.size()), &written,
                  nullptr);
  };
  if (count > 1) write(PassOnFrameBegins);
  for (std::size_t i = 0; i < count; ++i) write(pieces_.Piece(i));
  if (count > 1) write(PassOnFrameEnds);
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(originX_ + cursorColumn),
                                          static_cast<SHORT>(originY_ + cursorRow)});
}

void WindowsConsoleDevice::PaintPassedOn() {
  sequences_.ForgetCursor();
  PassOn(sequences_.Render(frame_, frameCursorColumn_, frameCursorRow_));
}

// In one write, so that the console takes the frame whole.
void WindowsConsoleDevice::WriteSequences(std::u16string_view units) {
  if (units.empty()) return;
  DWORD written = 0;
  WriteConsoleW(output_, reinterpret_cast<const WCHAR*>(units.data()), static_cast<DWORD>(units.size()), &written,
                nullptr);
}

void WindowsConsoleDevice::GiveBack() {
  if (!Taken || Restored.exchange(true)) return;
  if (drawing_ == Drawing::PassedOn) {
    // What is written after the program is in the terminal's own colours,
    // character set and cursor.
    const bool cleared = framed_ && ClearedBlack(frame_);
    if (cleared) frameCursorColumn_ = frameCursorRow_ = 1;
    PassOnText(LookOnGivingBack(passOnLook_),
               cleared ? ConsoleSequences::ClearInOwnColours() : ConsoleSequences::InOwnColours());
  } else if (framed_ && ClearedBlack(frame_)) {
    if (drawing_ == Drawing::Sequences) {
      WriteSequences(ConsoleSequences::ClearInOwnColours());
    } else {
      for (int row = 0; row < windowRows_; ++row) Fill(originX_, originY_ + row, windowColumns_, ownAttribute_);
      SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(originX_), static_cast<SHORT>(originY_)});
    }
  }
  if (colourTableSet_) {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (GetConsoleScreenBufferInfoEx(output_, &info)) {
      const SMALL_RECT window = info.srWindow;
      std::copy(foundColourTable_.begin(), foundColourTable_.end(), std::begin(info.ColorTable));
      SetConsoleScreenBufferInfoEx(output_, &info);
      SetConsoleWindowInfo(output_, TRUE, &window);
    }
  }
  SetConsoleMode(input_, foundInputMode_);
  SetConsoleMode(output_, foundOutputMode_);
  const CONSOLE_CURSOR_INFO cursor{foundCursorSize_, foundCursorVisible_ ? TRUE : FALSE};
  SetConsoleCursorInfo(output_, &cursor);
  SetEvent(givenBack_);
}

// After the console is given back: its window closes when the program
// ends, so the screen stays until a key is pressed, whatever was typed
// before.
void WindowsConsoleDevice::WaitForAKeyToClose() {
  DWORD written = 0;
  WriteConsoleA(output_, CloseNotice, static_cast<DWORD>(sizeof CloseNotice - 1), &written, nullptr);
  SetConsoleMode(input_, 0);
  FlushConsoleInputBuffer(input_);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &read)) break;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  SetConsoleMode(input_, foundInputMode_);
}

void WindowsConsoleDevice::NoteHangUp() {
  HungUp = true;
  if (PendingBreak == 0) PendingBreak = HangUpSignal;
}

void WindowsConsoleDevice::ReadArrived() {
  if (queueStart_ == queueEnd_) queueStart_ = queueEnd_ = 0;
  while (PendingBreak == 0) {
    const int room = QueueSize - queueEnd_;
    if (room <= 0) return;
    // Wine sometimes leaves the handle unsignalled until the console is
    // asked how much it holds.
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting)) {
      NoteHangUp();
      return;
    }
    if (waiting == 0) return;
    // Only peeked at first, so the read never waits.
    INPUT_RECORD records[RecordsPerRead];
    DWORD arrived = 0;
    if (!PeekConsoleInputW(input_, records, std::min<DWORD>(RecordsPerRead, static_cast<DWORD>(room)), &arrived)) {
      NoteHangUp();
      return;
    }
    if (arrived == 0) return;
    DWORD taken = 0;
    if (!ReadConsoleInputW(input_, records, arrived, &taken)) {
      NoteHangUp();
      return;
    }
    InputEvent batch[QueueSize];
    int count = 0;
    for (DWORD i = 0; i < taken; ++i) count += Translate(&records[i], batch + count, room - count);
    count = focusClicks_.Apply(batch, count, NowMs());
    for (int i = 0; i < count && queueEnd_ < QueueSize; ++i) queue_[queueEnd_++] = batch[i];
  }
}

// Turns one record into events; returns how many, at most room.
int WindowsConsoleDevice::Translate(const void* recordPlace, InputEvent* out, int room) {
  const INPUT_RECORD& record = *static_cast<const INPUT_RECORD*>(recordPlace);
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
          ConsoleMouseRecord{mouse.dwMousePosition.X, mouse.dwMousePosition.Y, mouse.dwButtonState}, originX_,
          originY_);
      out[0] = event;
      return 1;
    }
    case FOCUS_EVENT:
      if (!record.Event.FocusEvent.bSetFocus || room <= 0) return 0;
      event.kind = InputEvent::Kind::FocusIn;
      out[0] = event;
      return 1;
    case WINDOW_BUFFER_SIZE_EVENT:
      resized_ = true;
      return 0;
    default:
      return 0;
  }
}

int WindowsConsoleDevice::TakeQueued(InputEvent* events, int capacity) {
  const int count = std::min(capacity, queueEnd_ - queueStart_);
  std::copy(queue_ + queueStart_, queue_ + queueStart_ + count, events);
  queueStart_ += count;
  return count;
}

void WindowsConsoleDevice::Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) {
  std::copy(slot0, slot0 + SlotSize, frame_);
  frameCursorColumn_ = cursorColumn;
  frameCursorRow_ = cursorRow;
  framed_ = true;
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
    if (resized_) {
      // Repainted once all that arrived is read, not between its records.
      resized_ = false;
      Measure();
      Paint();
    }
    if (queueStart_ < queueEnd_) return TakeQueued(events, capacity);
    if (PendingBreak != 0) return 0;
    DWORD wait = INFINITE;
    if (deadline >= 0) {
      const long long left = deadline - NowMs();
      if (left <= 0) return 0;
      wait = static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
    }
    const HANDLE handles[2] = {input_, wake_};
    if (WaitForMultipleObjects(2, handles, FALSE, wait) == WAIT_FAILED) {
      // The console is gone: no input ever again.
      NoteHangUp();
      return 0;
    }
  }
}

long long WindowsConsoleDevice::NowMs() const { return static_cast<long long>(GetTickCount64()); }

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
  if (!GetConsoleMode(output_, &mode) || (mode & ENABLE_PROCESSED_OUTPUT) == 0) return;
  DWORD written = 0;
  WriteConsoleW(output_, &BellCharacter, 1, &written, nullptr);
}

// The normal end leaves the screen cleared black; a hang-up has no window
// left to wait in.
void WindowsConsoleDevice::Restore() {
  const bool waitToClose = consoleOfItsOwn_ && !Restored && !HungUp && !(framed_ && ClearedBlack(frame_));
  GiveBack();
  if (waitToClose) WaitForAKeyToClose();
}

bool WindowsConsoleDevice::ShowsStandardOutput() const { return standardOutputIsConsole_; }

bool WindowsConsoleDevice::HandleControlEvent(std::uint32_t event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_C_EVENT:
      PendingBreak = SIGINT;
      if (HANDLE wake = WakeEvent; wake != nullptr) SetEvent(wake);
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      HungUp = true;
      if (PendingBreak == 0) PendingBreak = HangUpSignal;
      if (HANDLE wake = WakeEvent; wake != nullptr) SetEvent(wake);
      if (HANDLE givenBack = GivenBackEvent; givenBack != nullptr) WaitForSingleObject(givenBack, HangUpGraceMs);
      return true;
    default:
      return false;
  }
}

long long WindowsConsoleDevice::CellsWritten() { return CellsWrittenCount; }

void WindowsConsoleDevice::GiveBackAtExit() {
  if (TheDevice != nullptr) TheDevice->GiveBack();
}

void WindowsConsoleDevice::GiveBackOnAbort(int) { GiveBackAtExit(); }

void WindowsConsoleDevice::GiveBackOnTerminate() {
  GiveBackAtExit();
  if (EarlierTerminate != nullptr) EarlierTerminate();
  std::abort();
}

long __stdcall WindowsConsoleDevice::GiveBackOnCrash(void* exception) {
  GiveBackAtExit();
  return EarlierFilter != nullptr ? EarlierFilter(static_cast<EXCEPTION_POINTERS*>(exception))
                                  : EXCEPTION_CONTINUE_SEARCH;
}
