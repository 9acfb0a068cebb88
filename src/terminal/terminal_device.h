#pragma once
// The real terminal beneath the console: the controlling terminal in raw
// mode, drawn on in PC colours and code page 437 glyphs in the look its
// conventions call for (terminal_look.h), read through the input decoder,
// with mouse, focus and paste reporting on while the program runs. Focus
// reports never reach the console: they only hold back the click that
// focused the window (focus_click_filter.h).
//
// The terminal is given back as it was found (see terminal_session.h) by
// Restore, at exit, on a stop and on every deadly signal; signals are
// answered as terminal_signals.h says.

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/device.h"
#include "terminal/focus_click_filter.h"
#include "terminal/input_decoder.h"
#include "terminal/terminal_renderer.h"

class TerminalDevice : public ConsoleDevice {
 public:
  // Takes over the controlling terminal. Returns the process's one device
  // (the same one on every call), or nullptr with a one-line reason in
  // reason when there is no terminal; nothing has changed then.
  static TerminalDevice* Open(char* reason, std::size_t reasonSize);

  // Sends only the cells changed since the last frame, in one write, and
  // leaves the terminal cursor at (cursorColumn, cursorRow). After a
  // resize or a resume everything is sent again.
  void Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) override;

  // Decodes what has already been read straight into events, as far as
  // they have room (the bytes left wait for the next call); with nothing
  // decoded, waits on the terminal and the signals (wait_readable.h; never
  // spinning) for at most timeoutMs (negative: no limit). Returns 0 at the
  // time limit, and as soon as PendingBreak is set. Input that has already
  // arrived is read before the limit counts, however much of it decodes to
  // nothing, so a wait of no time delivers all of it. A resize or a resume
  // meanwhile repaints the last frame at once. A terminal that has gone (a
  // read that returns nothing or fails) notes SIGHUP in PendingBreak: no
  // input will ever come, and every later wait would return at once.
  int WaitInput(int timeoutMs, InputEvent* events, int capacity) override;

  // Sleeps the whole time; a resize or resume meanwhile still repaints.
  void Sleep(int ms) override;

  // The clock of the waits (monotonic_clock.h); events carry the time their
  // last byte was read.
  long long NowMs() const override;

  // The PC speaker where the terminal has one (speaker.h), otherwise the
  // terminal's bell.
  void ToneOn(int hertz) override;
  void ToneOff() override;

  // BEL, sent at once: every frame before it has already been written.
  void Bell() override;

  // A terminal left on a cleared black screen, as the program's normal end
  // leaves it, is given back cleared in its own colours, cursor top left;
  // any other screen stays as it is.
  void Restore() override;

  // Standard output is this same terminal.
  bool ShowsStandardOutput() const override { return showsStandardOutput_; }

  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

 private:
  TerminalDevice() = default;

  // The one device of the process, and whether Open has taken the
  // terminal for it.
  static TerminalDevice& Instance();
  static bool opened_;
  static void RestoreAtExit();

  void ApplySize();
  void TakeSignals();
  void Show();
  bool ReadTerminal();
  int Decode(InputEvent* events, int capacity);
  void WaitForSignals(long long untilMs);

  TerminalRenderer renderer_;
  std::array<std::uint8_t, TerminalRenderer::kFrameBytes> frame_{};
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  bool framed_ = false;
  bool restored_ = false;
  bool toneBySpeaker_ = false;
  bool showsStandardOutput_ = false;

  InputDecoder decoder_;
  FocusClickFilter focusClicks_;
  // Bytes read but not decoded yet: the only input the device holds, so
  // that nothing stands between the decoder and the console's key queue.
  std::uint8_t input_[256] = {};
  std::size_t inputStart_ = 0;
  std::size_t inputEnd_ = 0;
  long long lastByteMs_ = 0;
  // The decoder has not been told yet that the last read's bytes ended.
  bool readToEnd_ = false;
};
