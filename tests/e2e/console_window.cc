/*
 * Runs a program in a console of the tests' own, feeds it input records and reads the screen back.
 * Launch resets the console through Prepare, records its state and starts the program with
 * inherited handles. WaitFor and WaitForExit call Refresh, which copies the visible window into a
 * snapshot; the cell, cursor, Find and Dump methods read that snapshot and not the live console.
 * Columns and rows are 1-based towards callers and 0-based towards Windows. Captured output is
 * gathered by two threads and is complete once Collect has joined them.
 */
#include "console_window.h"

#include <cstdlib>
#include <sstream>

#include "console/keys.h"

namespace e2e {
namespace {

// Set in the environment once this process has a console of the tests'
// own, so that a child of the tests keeps it instead of making another.
constexpr wchar_t kOwnConsoleVariable[] = L"UQ_E2E_OWN_CONSOLE";

// What cmd leaves a console in while a program runs: line input with echo,
// Ctrl-C handled by the console, QuickEdit on.
constexpr DWORD kShellInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                  ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS |
                                  ENABLE_AUTO_POSITION;
constexpr DWORD kShellOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
// The cursor's height as a percentage of the cell.
constexpr DWORD kShellCursorSize = 25;
// Deeper than the window, so the window is a view into the buffer and its origin has to be taken
// into account.
constexpr SHORT kBufferRows = 300;
constexpr auto kReadEvery = std::chrono::milliseconds(20);


// Makes sure that this process has a console which no shell shares. Asked for with size 0, the
// variable's length counts its terminating zero, so any result above 0 means that it is set.
bool OwnConsole(std::string* error) {
  if (GetEnvironmentVariableW(kOwnConsoleVariable, nullptr, 0) > 0) return true;
  // A process can be attached to one console at most, and AllocConsole fails while it still has
  // one.
  FreeConsole();
  if (!AllocConsole()) {
    *error = "AllocConsole: " + std::to_string(GetLastError());
    return false;
  }
  SetEnvironmentVariableW(kOwnConsoleVariable, L"1");
  return true;
}

// CONIN$ and CONOUT$ reach the console even when the tests' own standard handles are redirected.
// The handles are inheritable because the child gets them as its standard handles.
HANDLE OpenConsoleFile(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
}

// The window columns x rows at the top of a buffer kBufferRows deep.
bool SizeWindow(HANDLE output, int columns, int rows) {
  // The buffer may not be made smaller than the window. Shrinking the window to one cell first
  // lets a change from 100 columns to 60 work as well as one from 60 to 100.
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(output, TRUE, &tiny);
  if (!SetConsoleScreenBufferSize(output, COORD{static_cast<SHORT>(columns), kBufferRows})) return false;
  // The right and bottom edges are inclusive: 100 x 30 gives 0,0,99,29.
  SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  return SetConsoleWindowInfo(output, TRUE, &window) != FALSE;
}

// Brings the console to the same state before each launch, whatever the run before it left in
// modes, cursor, text, colours or unread input.
bool ResetConsole(HANDLE input, HANDLE output, int columns, int rows, std::string* error) {
  if (!SizeWindow(output, columns, rows)) {
    *error = "cannot make the console window " + std::to_string(columns) + " x " + std::to_string(rows);
    return false;
  }
  CONSOLE_CURSOR_INFO cursor{kShellCursorSize, TRUE};
  DWORD done = 0;
  // The whole buffer is blanked, not just the window: 100 columns make 30000 cells.
  const DWORD cells = static_cast<DWORD>(columns) * kBufferRows;
  // The chain stops at the first call that fails, so GetLastError below still belongs to that
  // call.
  if (!SetConsoleMode(input, kShellInputMode) || !SetConsoleMode(output, kShellOutputMode) ||
      !SetConsoleCursorInfo(output, &cursor) || !FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &done) ||
      !FillConsoleOutputAttribute(output, ConsoleWindow::kOwnAttribute, cells, COORD{0, 0}, &done) ||
      !SetConsoleTextAttribute(output, ConsoleWindow::kOwnAttribute) ||
      !SetConsoleCursorPosition(output, COORD{0, 0}) || !FlushConsoleInputBuffer(input)) {
    *error = "cannot reset the console: " + std::to_string(GetLastError());
    return false;
  }
  return true;
}

// Adds the quotes and escapes nothing: the argument must contain no quote and not end in a
// backslash, which would be read as escaping the closing one.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// A pipe whose read end stays here and whose write end the child gets.
bool MakePipe(HANDLE* readEnd, HANDLE* writeEnd) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(readEnd, writeEnd, &inherit, 0)) return false;
  // CreatePipe made both ends inheritable; the read end is taken back so that the child does not
  // hold a copy of it.
  SetHandleInformation(*readEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Returns when ReadFile fails, which it does once every write handle to the pipe is closed and the
// pipe is empty.
void ReadAll(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into->append(buffer, n);
}

INPUT_RECORD KeyRecord(bool down, WORD virtualKey, WORD scan, WCHAR character, DWORD state) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.wVirtualScanCode = scan;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

}  // namespace

// The fields compared here are what "given back" means: text, colours and cursor position are not
// part of it.
bool operator==(const ConsoleState& a, const ConsoleState& b) {
  return a.inputMode == b.inputMode && a.outputMode == b.outputMode && a.cursorSize == b.cursorSize &&
         a.cursorVisible == b.cursorVisible;
}

std::string Describe(const ConsoleState& state) {
  std::ostringstream out;
  out << std::hex << "input mode 0x" << state.inputMode << ", output mode 0x" << state.outputMode << std::dec
      << ", cursor " << state.cursorSize << "% " << (state.cursorVisible ? "shown" : "hidden");
  return out.str();
}

std::unique_ptr<ConsoleWindow> ConsoleWindow::Prepare(int columns, int rows, std::string* error) {
  if (!OwnConsole(error)) return nullptr;
  // Plain new instead of make_unique, which could not reach a constructor that is not public.
  std::unique_ptr<ConsoleWindow> window(new ConsoleWindow);
  window->input_ = OpenConsoleFile(L"CONIN$");
  window->output_handle_ = OpenConsoleFile(L"CONOUT$");
  if (window->input_ == INVALID_HANDLE_VALUE || window->output_handle_ == INVALID_HANDLE_VALUE) {
    *error = "cannot open the console";
    return nullptr;
  }
  if (!ResetConsole(window->input_, window->output_handle_, columns, rows, error)) return nullptr;
  // Taken after the reset and before any program starts, so it is the state the program must
  // restore.
  window->atStart_ = window->State();
  window->Refresh();
  return window;
}

// Returns the window with the program started, or nullptr with *error set. On a failure halfway,
// the window's destructor closes the handles it already holds.
std::unique_ptr<ConsoleWindow> ConsoleWindow::Launch(const ConsoleLaunch& launch, std::string* error) {
  std::unique_ptr<ConsoleWindow> window = Prepare(launch.columns, launch.rows, error);
  if (window == nullptr) return nullptr;

  std::wstring command = Quoted(launch.program.wstring());
  for (const std::wstring& argument : launch.arguments) command += L" " + Quoted(argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = window->input_;
  startup.hStdOutput = window->output_handle_;
  startup.hStdError = window->output_handle_;
  HANDLE outWrite = nullptr;
  HANDLE errWrite = nullptr;
  HANDLE nul = INVALID_HANDLE_VALUE;
  // A program without a console has nowhere else to write, so its output is captured whether or
  // not the caller asked for it.
  const bool captured = launch.outputCaptured || launch.withoutConsole;
  if (captured) {
    if (!MakePipe(&window->outRead_, &outWrite) || !MakePipe(&window->errRead_, &errWrite)) {
      *error = "CreatePipe: " + std::to_string(GetLastError());
      return nullptr;
    }
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
  }
  if (launch.withoutConsole) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    // The child must not get the console's input handle here; reading from NUL reports the end at
    // once.
    startup.hStdInput = nul;
  }
  const DWORD flags = launch.withoutConsole ? DETACHED_PROCESS : 0;
  const std::wstring directory = launch.workingDirectory.wstring();
  // CreateProcessW may write into the command line, hence the mutable data(). Inheriting handles
  // has to be on for the standard handles to reach the child.
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                      directory.empty() ? nullptr : directory.c_str(), &startup, &window->process_);
  // Saved at once, since the CloseHandle calls below may change the last error.
  const DWORD startError = GetLastError();
  // The child has its own copies by now. If the write ends stayed open here, the reader threads
  // would never see the end of the pipes and Collect would hang.
  if (outWrite != nullptr) CloseHandle(outWrite);
  if (errWrite != nullptr) CloseHandle(errWrite);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    *error = "CreateProcess: " + std::to_string(startError);
    return nullptr;
  }
  if (captured) {
    // The threads keep the object's plain address, which stays the same when the unique_ptr is
    // moved. They append to output_ and errors_ until joined, so both are to be read after
    // WaitForExit.
    ConsoleWindow* self = window.get();
    window->outReader_ = std::thread([self] { ReadAll(self->outRead_, &self->output_); });
    window->errReader_ = std::thread([self] { ReadAll(self->errRead_, &self->errors_); });
  }
  // Gives the readers of the snapshot something valid from the start, even before the first wait.
  window->Refresh();
  return window;
}

// The order matters: the process has to end before the reader threads can finish, and they must be
// joined before the pipes they read are closed. Destroying a thread that is still joinable would
// end the test program.
ConsoleWindow::~ConsoleWindow() {
  if (process_.hProcess != nullptr) {
    if (Running()) TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, INFINITE);
    Collect();
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  for (HANDLE handle : {outRead_, errRead_}) {
    if (handle != nullptr) CloseHandle(handle);
  }
  for (HANDLE handle : {input_, output_handle_}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}

// Called from WaitForExit and again from the destructor; the flag makes the second call do
// nothing. It blocks until both pipes have ended, so the process must be over first.
void ConsoleWindow::Collect() {
  if (collected_) return;
  collected_ = true;
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

// A wait of 0 ms returns at once, and a timeout means that the process has not ended. Without a
// process the answer is false.
bool ConsoleWindow::Running() const {
  return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

// Meaningful after WaitForExit; before the end, Windows gives STILL_ACTIVE, 259.
DWORD ConsoleWindow::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

// Tests ready on a fresh snapshot until it holds, the time is up or the program has ended. Even a
// limit of 0 gives one reading.
bool ConsoleWindow::WaitFor(const Predicate& ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before Refresh on purpose: if the program ends between the two, the loop goes round
    // once more and sees what it drew last. Asked afterwards, that last output could be missed.
    const bool ended = process_.hProcess != nullptr && !Running();
    Refresh();
    if (ready(*this)) return true;
    if (ended || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kReadEvery);
  }
}

// Returns false on a timeout and leaves the program running. On success the captured output is
// complete and the snapshot shows the final screen.
bool ConsoleWindow::WaitForExit(std::chrono::milliseconds limit) {
  if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return false;
  Collect();
  Refresh();
  return true;
}

// Replaces the snapshot. If the console cannot be queried the size becomes 0 x 0, so loops over
// the shown cells do nothing.
void ConsoleWindow::Refresh() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_handle_, &info)) {
    columns_ = rows_ = 0;
    cells_.clear();
    return;
  }
  origin_ = COORD{info.srWindow.Left, info.srWindow.Top};
  columns_ = info.srWindow.Right - info.srWindow.Left + 1;
  rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
  // Made relative to the window: with the window's top at buffer row 10, a cursor in buffer row 12
  // is stored as 2 and reported by CursorRow as 3.
  cursor_ = COORD{static_cast<SHORT>(info.dwCursorPosition.X - origin_.X),
                  static_cast<SHORT>(info.dwCursorPosition.Y - origin_.Y)};
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, CHAR_INFO{});
  SMALL_RECT region = info.srWindow;
  // The region is in buffer coordinates, while the target starts at 0,0 of cells_, which has
  // exactly the window's size.
  if (!ReadConsoleOutputW(output_handle_, cells_.data(), COORD{static_cast<SHORT>(columns_), static_cast<SHORT>(rows_)},
                          COORD{0, 0}, &region)) {
    // Zeroed cells hold character 0 and not a space, so a failed read does not pass for a cleared
    // screen.
    cells_.assign(cells_.size(), CHAR_INFO{});
  }
}

COORD ConsoleWindow::Origin() const { return origin_; }
int ConsoleWindow::ShownColumns() const { return columns_; }
int ConsoleWindow::ShownRows() const { return rows_; }

// Cells lie row after row: in a window 80 wide, (39,12) is index 11 * 80 + 38 = 918. The indexing
// has no range check, so column and row must lie within the shown size.
WORD ConsoleWindow::AttributeAt(int column, int row) const {
  return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)].Attributes;
}

ShownCell ConsoleWindow::ShownCellAt(int column, int row) const {
  // The low four bits are the foreground and the next four the background: 0x1F gives 15 on 1. The
  // same range applies as for AttributeAt.
  const CHAR_INFO& cell = cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  // The console's attribute has the PC's layout. Its top bit brightens the
  // background, so a background of 8 or more is one the PC could only have
  // shown blinking, and compares as no PC background.
  return ShownCell{cell.Char.UnicodeChar, cell.Attributes & 0x0F, (cell.Attributes >> 4) & 0x0F, false};
}

int ConsoleWindow::CursorColumn() const { return cursor_.X + 1; }
int ConsoleWindow::CursorRow() const { return cursor_.Y + 1; }

// Searches the snapshot row by row, so text that wraps onto the next row is not found. On failure
// column and row are left as they were; either may be null.
bool ConsoleWindow::Find(std::string_view ascii, int* column, int* row) const {
  for (int r = 1; r <= rows_; ++r) {
    std::string text;
    for (int c = 1; c <= columns_; ++c) {
      const char32_t ch = ShownCellAt(c, r).ch;
      // One byte per cell, whatever the character, keeps the position in text equal to the column
      // minus 1.
      text += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    const std::size_t at = text.find(ascii);
    if (at != std::string::npos) {
      if (column != nullptr) *column = static_cast<int>(at) + 1;
      if (row != nullptr) *row = r;
      return true;
    }
  }
  return false;
}

// Shows the last snapshot, characters without colours, which is the same picture the failed check
// saw.
std::string ConsoleWindow::Dump() const {
  std::ostringstream out;
  out << "console window " << columns_ << " x " << rows_ << ", cursor at (" << CursorColumn() << "," << CursorRow()
      << "):\n";
  for (int r = 1; r <= rows_; ++r) {
    out << (r < 10 ? " " : "") << r << "|";
    for (int c = 1; c <= columns_; ++c) out << Utf8(ShownCellAt(c, r).ch);
    out << "|\n";
  }
  return out.str();
}

// Asks the console itself and not the snapshot, so the result is current without a Refresh.
ConsoleState ConsoleWindow::State() const {
  ConsoleState state;
  GetConsoleMode(input_, &state.inputMode);
  GetConsoleMode(output_handle_, &state.outputMode);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(output_handle_, &cursor);
  state.cursorSize = cursor.dwSize;
  state.cursorVisible = cursor.bVisible != FALSE;
  return state;
}

// Records passed in one call enter the input queue together, which FirstClick relies on for its
// single write.
void ConsoleWindow::Send(const INPUT_RECORD* records, DWORD count) {
  DWORD written = 0;
  WriteConsoleInputW(input_, records, count, &written);
}

// Sends the key's press and its release. CtrlBreak needs Ctrl as a key of its own around it and
// returns early with four records.
void ConsoleWindow::SendKey(ConsoleKey key) {
  struct Stroke {
    WORD virtualKey;
    WORD scan;
    WCHAR character;
    DWORD state;
  };
  Stroke stroke{};
  switch (key) {
    case ConsoleKey::Enter:
      stroke = {VK_RETURN, Scan::Enter, L'\r', 0};
      break;
    case ConsoleKey::Escape:
      stroke = {VK_ESCAPE, Scan::Esc, 0x1B, 0};
      break;
    case ConsoleKey::EscapeWithoutCharacter:
      // Differs from Escape in the character alone, so a program that looks only at characters
      // would miss it.
      stroke = {VK_ESCAPE, Scan::Esc, 0, 0};
      break;
    case ConsoleKey::Up:
      // ENHANCED_KEY marks the separate arrow and paging keys; without it the record would
      // describe the numeric keypad's key.
      stroke = {VK_UP, Scan::Up, 0, ENHANCED_KEY};
      break;
    case ConsoleKey::Down:
      stroke = {VK_DOWN, Scan::Down, 0, ENHANCED_KEY};
      break;
    case ConsoleKey::PageDown:
      stroke = {VK_NEXT, Scan::PgDn, 0, ENHANCED_KEY};
      break;
    case ConsoleKey::F1:
      stroke = {VK_F1, Scan::F1, 0, 0};
      break;
    case ConsoleKey::CtrlBreak: {
      // Ctrl held around the Break key, as the keyboard sends it.
      const INPUT_RECORD records[] = {
          KeyRecord(true, VK_CONTROL, Scan::Ctrl, 0, LEFT_CTRL_PRESSED),
          KeyRecord(true, VK_CANCEL, Scan::ScrollLock, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
          KeyRecord(false, VK_CANCEL, Scan::ScrollLock, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
          KeyRecord(false, VK_CONTROL, Scan::Ctrl, 0, 0),
      };
      Send(records, 4);
      return;
    }
  }
  const INPUT_RECORD records[] = {KeyRecord(true, stroke.virtualKey, stroke.scan, stroke.character, stroke.state),
                                  KeyRecord(false, stroke.virtualKey, stroke.scan, stroke.character, stroke.state)};
  Send(records, 2);
}

// Each byte becomes one press and one release, so the text should be ASCII: a UTF-8 sequence would
// arrive as several characters.
void ConsoleWindow::SendText(std::string_view text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    WORD virtualKey = 0;
    DWORD state = 0;
    // Must come before the control range below: '\r' is 13 and would otherwise go out as Ctrl-M
    // instead of Enter.
    if (byte == '\r') {
      SendKey(ConsoleKey::Enter);
      continue;
    }
    if (byte >= 1 && byte <= 26) {
      // Byte 3 gives 'A' + 3 - 1 = 'C', so it goes out as Ctrl-C, with the byte itself still as
      // the record's character.
      virtualKey = static_cast<WORD>('A' + byte - 1);
      state = LEFT_CTRL_PRESSED;
    } else if (byte >= 'a' && byte <= 'z') {
      // Virtual keys of letters are the capitals' codes: 'x' is sent as key 'X' with character 'x'
      // and no Shift.
      virtualKey = static_cast<WORD>(byte - 'a' + 'A');
    } else if (byte >= 'A' && byte <= 'Z') {
      virtualKey = byte;
      state = SHIFT_PRESSED;
    } else {
      // For digits and the space the virtual key equals the ASCII code.
      virtualKey = byte;
    }
    const INPUT_RECORD records[] = {KeyRecord(true, virtualKey, 0, byte, state),
                                    KeyRecord(false, virtualKey, 0, byte, state)};
    Send(records, 2);
  }
}

// A mouse record at the pointer's cell.
INPUT_RECORD ConsoleWindow::MouseRecord(DWORD buttons, DWORD flags, DWORD controlKeys) const {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  // Windows wants 0-based buffer coordinates: with the window's origin at 0,0, the cell (39,12)
  // becomes 38,11. origin_ must be current, so the callers refresh first.
  record.Event.MouseEvent.dwMousePosition =
      COORD{static_cast<SHORT>(origin_.X + mouseColumn_ - 1), static_cast<SHORT>(origin_.Y + mouseRow_ - 1)};
  record.Event.MouseEvent.dwButtonState = buttons;
  record.Event.MouseEvent.dwControlKeyState = controlKeys;
  record.Event.MouseEvent.dwEventFlags = flags;
  return record;
}

// Reports the pointer's stored cell with the buttons now held. The Refresh picks up a window that
// has scrolled since the last snapshot.
void ConsoleWindow::SendMouse(DWORD flags) {
  Refresh();
  const INPUT_RECORD record = MouseRecord(buttons_, flags);
  Send(&record, 1);
}

// Buttons that are down stay in the record, so a move between Press and Release is a drag.
void ConsoleWindow::MoveMouse(int column, int row) {
  mouseColumn_ = column;
  mouseRow_ = row;
  SendMouse(MOUSE_MOVED);
}

void ConsoleWindow::Press(ConsoleButton button) {
  // A mouse record carries all buttons held and not the one that changed. Pressing Right while
  // Left is down therefore sends both bits, and Release clears just its own.
  buttons_ |= button == ConsoleButton::Left ? FROM_LEFT_1ST_BUTTON_PRESSED : RIGHTMOST_BUTTON_PRESSED;
  SendMouse(0);
}

void ConsoleWindow::Release(ConsoleButton button) {
  buttons_ &=
      ~static_cast<DWORD>(button == ConsoleButton::Left ? FROM_LEFT_1ST_BUTTON_PRESSED : RIGHTMOST_BUTTON_PRESSED);
  SendMouse(0);
}

// Without movedFirst the cell is stored but no move is sent, so the press is the first record to
// name it.
void ConsoleWindow::Click(int column, int row, ConsoleButton button, bool movedFirst) {
  if (movedFirst) {
    MoveMouse(column, row);
  } else {
    mouseColumn_ = column;
    mouseRow_ = row;
  }
  Press(button);
  Release(button);
}

// Sends a left click as one write, so that nothing can come between its records. The number of
// records runs from one (press alone) to three (move, press, release).
void ConsoleWindow::FirstClick(int column, int row, bool pressOnly, bool withMove, DWORD controlKeys) {
  Refresh();
  mouseColumn_ = column;
  mouseRow_ = row;
  const auto record = [&](DWORD buttons, DWORD flags) { return MouseRecord(buttons, flags, controlKeys); };
  std::vector<INPUT_RECORD> records;
  if (withMove) records.push_back(record(buttons_, MOUSE_MOVED));
  records.push_back(record(buttons_ | FROM_LEFT_1ST_BUTTON_PRESSED, 0));
  if (pressOnly) {
    // A press alone leaves the button held, which must be remembered for the records that follow.
    // With the release included, buttons_ already describes the state afterwards.
    buttons_ |= FROM_LEFT_1ST_BUTTON_PRESSED;
  } else {
    records.push_back(record(buttons_, 0));
  }
  Send(records.data(), static_cast<DWORD>(records.size()));
}

// Puts just the focus event into the queue; the window's real focus is not changed.
void ConsoleWindow::GiveFocus() {
  INPUT_RECORD record{};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  Send(&record, 1);
}

::testing::AssertionResult ClearedInOwnColours(const ConsoleWindow& window) {
  // Checks the window's cells, not the rest of the buffer, in the last snapshot. It does not wait,
  // so a WaitFor or WaitForExit has to come first.
  for (int r = 1; r <= window.ShownRows(); ++r) {
    for (int c = 1; c <= window.ShownColumns(); ++c) {
      if (window.ShownCellAt(c, r).ch != U' ' || window.AttributeAt(c, r) != ConsoleWindow::kOwnAttribute) {
        return ::testing::AssertionFailure() << "(" << c << "," << r << ") is not a blank in the console's own "
                                             << "colours\n"
                                             << window.Dump();
      }
    }
  }
  if (window.CursorColumn() != 1 || window.CursorRow() != 1) {
    return ::testing::AssertionFailure() << "cursor at (" << window.CursorColumn() << "," << window.CursorRow()
                                         << "), not (1,1)";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsScreen(ConsoleWindow& window, const ExpectedScreen& expected,
                                       std::chrono::milliseconds limit) {
  // Waits until expected finds no difference. On failure the message is built from the last
  // snapshot taken, the one that did not match.
  if (window.WaitFor([&](const ConsoleWindow& w) { return expected.Differences(w).empty(); }, limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the screen differs:\n"
                                       << expected.Differences(window) << window.Dump()
                                       << (window.Running() ? "" : "(the program has ended)\n");
}

}  // namespace e2e
