#pragma once
// The Windows console beneath the console services: the user's own console
// window, drawn into at its top left as the terminal device draws into the
// terminal's own screen, 80 x 25 cells from screen memory (only the cells
// that changed, screen_diff.h). A window smaller than 80 x 25 shows what
// fits; a larger one shows blanks in its own colours around the screen.
//
// Where the console reads virtual-terminal sequences (Windows 10 and later,
// conhost and Windows Terminal alike) it is drawn on as the terminal is,
// through the same renderer (windows_console_sequences.h) in 24-bit PC
// colours and Unicode glyphs. Elsewhere it gets the console's own cells
// (windows_console_cells.h), with the console's colour table set to the
// PC's for the run. Either way a frame is one write, so that no reader of
// the console sees half of it. Wine's console run in a Unix terminal reads
// no sequences but passes what is written on to the terminal as it is:
// there the renderer's frame goes to the terminal in pieces
// (windows_console_pass_on.h) in the look the POSIX build would choose for
// that terminal (terminal_look.h), so it shows the PC's colours too.
//
// Keys and the mouse come from the console's input records as
// windows_console_input.h says, with QuickEdit off so that the mouse
// reaches the program; a button pressed just after the window got the
// focus is held back as on the terminal (focus_click_filter.h). What was
// typed before the program started is dropped.
//
// The console is given back as it was found (its input and output modes,
// its colour table, its cursor, and at the normal end, which leaves the
// screen cleared black, a window cleared in its own colours with the cursor
// top left) by Restore, at exit, on a stop, on Ctrl-Break and hang-ups,
// and on an unhandled exception, std::terminate or abort. In a console
// made for the program alone (started by a double-click), Restore after
// any end but the normal one and a hang-up then waits for a key, so that
// the last screen does not vanish with the window at once (never in wine's
// console in a Unix terminal, which has no window and stays).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/screen_layout.h"
#include "terminal/focus_click_filter.h"
#include "terminal/screen_diff.h"
#include "terminal/windows_console_cells.h"
#include "terminal/windows_console_pass_on.h"
#include "terminal/windows_console_sequences.h"

class WindowsConsoleDevice : public ConsoleDevice {
 public:
  // Takes over the process's console (CONIN$ and CONOUT$). Returns the
  // process's one device (the same one on every call), or nullptr with a
  // one-line reason in reason when there is no console; nothing has changed
  // then.
  static WindowsConsoleDevice* Open(char* reason, std::size_t reasonSize);

  // Writes the cells changed since the last frame and puts the console's
  // cursor at (cursorColumn, cursorRow) when that cell is in the window.
  // After the window's size changed everything is written again.
  void Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) override;

  // Returns at once what has already arrived; otherwise waits on the input
  // handle (never polling) for at most timeoutMs (negative: no limit).
  // Returns 0 at the time limit, and as soon as PendingBreak is set.
  // Input that has already arrived is read before the limit counts, so a
  // wait of no time delivers all of it. A change of the window's size
  // meanwhile repaints the last frame.
  int WaitInput(int timeoutMs, InputEvent* events, int capacity) override;

  void Sleep(int ms) override;

  // The system's tick count, which the waits count in.
  long long NowMs() const override;

  // The console has no steady tone: a tone rings the bell instead.
  void ToneOn(int hertz) override;
  void ToneOff() override;
  void Bell() override;

  void Restore() override;

  // Standard output is a console: this one.
  bool ShowsStandardOutput() const override;

  // The console's control events, as SetConsoleCtrlHandler delivers them
  // on a thread of their own (wine delivers none; the tests call this).
  // Ctrl-Break and Ctrl-C note a break and wake the wait: Ctrl-C comes as
  // an event only from another program (typed, it is the key 3), such as
  // the shell that is itself ended by it. Closing the window, logging off
  // and shutting down note a hang-up, and this returns only once the
  // console has been given back (or after HangUpGraceMs), since the system
  // ends the process as soon as it returns. Returns whether the event was
  // handled.
  static bool HandleControlEvent(std::uint32_t event);
  static constexpr int HangUpGraceMs = 4000;

  // Cells written to the console so far, for the benchmarks.
  static long long CellsWritten();

  // The line a console of the program's own shows before it closes.
  static constexpr char CloseNotice[] = "Press any key to close this window.";

  WindowsConsoleDevice(const WindowsConsoleDevice&) = delete;
  WindowsConsoleDevice& operator=(const WindowsConsoleDevice&) = delete;

 private:
  // How the console is drawn on.
  enum class Drawing { Cells, Sequences, PassedOn };

  WindowsConsoleDevice() = default;

  bool Take(char* reason, std::size_t reasonSize);
  bool TakeSequences();
  static bool InAUnixTerminal();
  static TerminalLook LookOfTheUnixTerminal();
  void PassOnText(std::string_view utf8, std::u16string_view then = {});
  bool PiecesFit() const;
  void TakeColourTable();
  void Measure();
  void Paint();
  void PaintCells();
  void PaintSequences();
  void PaintPassedOn();
  void PassOn(std::u16string_view units);
  void PlantLineEnds();
  void WriteSequences(std::u16string_view units);
  void Fill(int x, int y, int count, std::uint16_t attribute);
  void EraseMargins();
  void GiveBack();
  void WaitForAKeyToClose();
  void ReadArrived();
  int Translate(const void* record, InputEvent* out, int room);
  int TakeQueued(InputEvent* events, int capacity);
  void NoteHangUp();

  static void GiveBackAtExit();
  static void GiveBackOnAbort(int);
  static void GiveBackOnTerminate();
  static long __stdcall GiveBackOnCrash(void* exception);

  // HANDLEs.
  void* input_ = nullptr;
  void* output_ = nullptr;
  // Set by the control handler's thread to end a wait; set by GiveBack for
  // a control handler that waits for the console to be given back.
  void* wake_ = nullptr;
  void* givenBack_ = nullptr;

  std::uint32_t foundInputMode_ = 0;
  std::uint32_t foundOutputMode_ = 0;
  std::uint32_t foundCursorSize_ = 0;
  bool foundCursorVisible_ = false;
  std::array<std::uint32_t, 16> foundColourTable_{};
  bool colourTableSet_ = false;
  std::uint16_t ownAttribute_ = 0;
  bool standardOutputIsConsole_ = false;
  // The console had no other process when the program took it.
  bool consoleOfItsOwn_ = false;

  // Where the program's screen lies in the console's buffer: at the
  // window's top left, as much of 80 x 25 as the window shows.
  int originX_ = 0;
  int originY_ = 0;
  int windowColumns_ = 0;
  int windowRows_ = 0;
  int visibleColumns_ = 0;
  int visibleRows_ = 0;

  std::uint8_t frame_[SlotSize] = {};
  int frameCursorColumn_ = 1;
  int frameCursorRow_ = 1;
  bool framed_ = false;

  Drawing drawing_ = Drawing::Cells;
  ConsoleSequences sequences_;
  PassOnPieces pieces_;
  TerminalLook passOnLook_;
  std::u16string passOnText_;
  ScreenDiff diff_;
  std::array<ChangedRun, ScreenDiff::kMaxRuns> runs_{};
  ConsoleCells cells_;
  bool marginsErased_ = false;
  // The window's size changed: measured and repainted after the read.
  bool resized_ = false;
  int shownCursorX_ = -1;
  int shownCursorY_ = -1;

  static constexpr int QueueSize = 64;
  FocusClickFilter focusClicks_;
  InputEvent queue_[QueueSize] = {};
  int queueStart_ = 0;
  int queueEnd_ = 0;
};
