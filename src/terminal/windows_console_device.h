#pragma once
// The Windows console beneath the console services: the user's own console
// window, drawn into at its top left as the terminal device draws into the
// terminal's own screen, 80 x 25 cells from screen memory (only the cells
// that changed), code page 437 glyphs as Unicode and the attribute byte as
// the console's own (its blink bit dropped: the console has none). A window
// smaller than 80 x 25 shows what fits; a larger one shows blanks in its
// own colours around the screen. Keys and the mouse come from the console's
// input records as windows_console_input.h says, with QuickEdit off so that
// the mouse reaches the program; a button pressed just after the window got
// the focus is held back as on the terminal (focus_click_filter.h). What
// was typed before the program started is dropped.
//
// The console is given back as it was found (its input and output modes,
// its cursor, and at the normal end, which leaves the screen cleared black,
// a window cleared in its own colours with the cursor top left) by Restore,
// at exit, on a stop, on Ctrl-Break and hang-ups, and on an unhandled
// exception, std::terminate or abort.

#include <cstddef>
#include <cstdint>

#include "console/device.h"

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

  // The console has no steady tone: a tone rings the bell instead.
  void ToneOn(int hertz) override;
  void ToneOff() override;
  void Bell() override;

  void Restore() override;

  // Standard output is a console: this one.
  bool ShowsStandardOutput() const override;

  // The console's control events, as SetConsoleCtrlHandler delivers them
  // on a thread of their own (wine delivers none; the tests call this).
  // Ctrl-Break notes a break and wakes the wait. Ctrl-C is nothing: typed,
  // it comes as the key 3. Closing the window, logging off and shutting
  // down note a hang-up, and this returns only once the console has been
  // given back (or after HangUpGraceMs), since the system ends the process
  // as soon as it returns. Returns whether the event was handled.
  static bool HandleControlEvent(std::uint32_t event);
  static constexpr int HangUpGraceMs = 4000;

  // Cells written to the console so far, for the benchmarks.
  static long long CellsWritten();

  WindowsConsoleDevice(const WindowsConsoleDevice&) = delete;
  WindowsConsoleDevice& operator=(const WindowsConsoleDevice&) = delete;

 private:
  WindowsConsoleDevice() = default;
};
