#pragma once
// The device beneath the console: whatever shows the screen and delivers
// input, time and sound. The console owns the screen memory and all of the
// program-visible rules; a device only carries them to and from the outside.
//
// The devices live outside this folder, so that every rule here is tested
// on a scripted device (tests/support) without a terminal; the program runs
// on the POSIX terminal or the Windows console (src/terminal), one per
// platform.

#include <csignal>
#include <cstdint>

#include "console/keys.h"

// The button bits of a mouse report, as the PC's mouse driver has them.
constexpr std::uint8_t LeftButton = 1;
constexpr std::uint8_t RightButton = 2;

// One mouse report, in screen cells (1-based, column first) with the button
// state: LeftButton, RightButton, both or none.
struct MouseReport {
  int column;
  int row;
  std::uint8_t buttons;
};

// FocusIn: the window has just been given the focus. The terminal and the
// Windows console devices turn it into a guard on the next clicks
// (focus_click_filter.h) before the console takes their events; it is
// never a key.
// atMs: when it arrived, on the device's clock (NowMs); a device that does
// not say leaves -1, and the console takes the time it is handed over.
struct InputEvent {
  enum class Kind : std::uint8_t { Key, Mouse, FocusIn };
  Kind kind;
  KeyStroke key;
  MouseReport mouse;
  long long atMs = -1;
};

// The least room a caller gives WaitInput: one byte from a terminal can
// complete two events (a held Esc and the key after it).
constexpr int MinInputEvents = 2;

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Shows slot 0 (80 x 25 cells of a character byte and an attribute byte,
  // 4000 bytes) with the cursor at (column, row), 1-based.
  virtual void Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) = 0;

  // Waits at most timeoutMs for input and stores what arrived, up to
  // capacity events (at least MinInputEvents); what does not fit stays
  // with the device for the next call. Returns how many were stored: 0
  // after the time limit, or early when a break was noted (see
  // PendingBreak).
  virtual int WaitInput(int timeoutMs, InputEvent* events, int capacity) = 0;

  virtual void Sleep(int ms) = 0;

  // Milliseconds of a clock that never jumps, the one WaitInput and Sleep
  // count in: the console tells key repeats from keys typed by it.
  virtual long long NowMs() const;
  virtual void ToneOn(int hertz) = 0;
  virtual void ToneOff() = 0;
  virtual void Bell() = 0;

  // Gives the outside back as it was found. Safe to call more than once.
  virtual void Restore() = 0;

  // Whether what the process writes to its standard output lands on the
  // screen this device shows, as DOS's standard output did.
  virtual bool ShowsStandardOutput() const { return false; }
};

// A break noted by the device, taken up by the console at its next text
// write or key read: 0 for none, SIGINT for Ctrl-Break, or the number of a
// terminating signal (SIGTERM, SIGHUP). A terminal that has gone and a
// closed console window count as SIGHUP's 1, so that they end as a hang-up
// does. Written from signal handlers.
extern volatile std::sig_atomic_t PendingBreak;
