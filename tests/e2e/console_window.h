#pragma once
// Runs a Windows program in a console of the tests' own and plays the user
// at it: keys typed with WriteConsoleInputW, the mouse moved and clicked with
// mouse records, focus given with a focus record, the window read back cell
// by cell with ReadConsoleOutputW. The screen it reads is the console
// window's, top left first, as a person sees it.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "screen_model.h"

namespace e2e {

// Bounds every wait for a state: wine starts a program in about a second,
// and a loaded machine runs many at once.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

// The modes and cursor a console is left in by a program, and what cmd
// leaves a console in, which the tests start each program from.
struct ConsoleState {
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  DWORD cursorSize = 0;
  bool cursorVisible = false;
};
bool operator==(const ConsoleState& a, const ConsoleState& b);
std::string Describe(const ConsoleState& state);

enum class ConsoleKey { Enter, Escape, EscapeWithoutCharacter, Up, Down, PageDown, F1, CtrlBreak };
enum class ConsoleButton { Left, Right };

struct ConsoleLaunch {
  std::filesystem::path program;
  std::vector<std::wstring> arguments;
  std::filesystem::path workingDirectory;
  int columns = 80;
  int rows = 25;
  // Standard output (and error) into pipes the tests read, not the console.
  bool outputCaptured = false;
  // No console at all (DETACHED_PROCESS); output is then captured.
  bool withoutConsole = false;
};

class ConsoleWindow : public ShownScreen {
 public:
  // Gives this process a console of its own the first time (a child of the
  // tests keeps its parent's) and brings it to the state a fresh cmd window
  // is in: cleared in light grey on black, cursor top left, window columns
  // x rows at the top of its buffer, nothing typed. nullptr, with the
  // reason in *error, when that cannot be done.
  static std::unique_ptr<ConsoleWindow> Prepare(int columns, int rows, std::string* error);
  // Prepares the console as launch says and starts the program in it.
  static std::unique_ptr<ConsoleWindow> Launch(const ConsoleLaunch& launch, std::string* error);
  ~ConsoleWindow();  // ends the program if it still runs
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  using Predicate = std::function<bool(const ConsoleWindow&)>;
  // Reads the window until ready holds; false when the limit passed first,
  // or the program launched ended and left it false.
  bool WaitFor(const Predicate& ready, std::chrono::milliseconds limit = kWaitLimit);
  bool WaitForExit(std::chrono::milliseconds limit = kWaitLimit);
  // Whether the program runs; false before one was launched.
  bool Running() const;
  // The exit code; meaningful once it has ended.
  DWORD ExitCode() const;
  // What it wrote to a captured standard output and error, once it ended.
  const std::string& Output() const { return output_; }
  const std::string& Errors() const { return errors_; }

  // The window as last read: WaitFor and WaitForExit read it, and so does
  // Refresh.
  void Refresh();
  int ShownColumns() const override;
  int ShownRows() const override;
  ShownCell ShownCellAt(int column, int row) const override;
  // The console's own attribute of a cell of the window.
  WORD AttributeAt(int column, int row) const;
  int CursorColumn() const;
  int CursorRow() const;
  bool Find(std::string_view ascii, int* column = nullptr, int* row = nullptr) const;
  std::string Dump() const;

  ConsoleState State() const;
  // The state the program was started in.
  const ConsoleState& StateAtStart() const { return atStart_; }
  // The attribute the console's cells and text had when it started.
  static constexpr WORD kOwnAttribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

  void SendKey(ConsoleKey key);
  // Printable ASCII and control characters, each as its key.
  void SendText(std::string_view text);
  void MoveMouse(int column, int row);
  void Press(ConsoleButton button);
  void Release(ConsoleButton button);
  // Moves there, presses and releases; or, when movedFirst is false, the
  // press and release are the first records to name the cell.
  void Click(int column, int row, ConsoleButton button, bool movedFirst = true);
  // A left press, and its release unless pressOnly, that are the first
  // records to name the cell: alone, or in one write after a move there;
  // with the control keys' state given (SHIFT_PRESSED and the like).
  void FirstClick(int column, int row, bool pressOnly, bool withMove, DWORD controlKeys);
  void GiveFocus();

 private:
  ConsoleWindow() = default;
  void Send(const INPUT_RECORD* records, DWORD count);
  INPUT_RECORD MouseRecord(DWORD buttons, DWORD flags, DWORD controlKeys = 0) const;
  void SendMouse(DWORD flags);
  COORD Origin() const;
  void Collect();

  // The last reading of the window.
  int columns_ = 0;
  int rows_ = 0;
  COORD origin_{0, 0};
  COORD cursor_{0, 0};
  std::vector<CHAR_INFO> cells_;

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_handle_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
  ConsoleState atStart_;
  DWORD buttons_ = 0;
  int mouseColumn_ = 1;
  int mouseRow_ = 1;
  HANDLE outRead_ = nullptr;
  HANDLE errRead_ = nullptr;
  std::thread outReader_;
  std::thread errReader_;
  std::string output_;
  std::string errors_;
  bool collected_ = false;
};

// Whether every cell of the window shows the console's own attribute, and
// the cursor stands top left: a window given back cleared.
::testing::AssertionResult ClearedInOwnColours(const ConsoleWindow& window);

// Waits for the screen; on failure the message says how it differs.
::testing::AssertionResult ShowsScreen(ConsoleWindow& window, const ExpectedScreen& expected,
                                       std::chrono::milliseconds limit = kWaitLimit);

}  // namespace e2e
