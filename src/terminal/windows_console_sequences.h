#pragma once
// What the Windows console device writes where the console reads
// virtual-terminal sequences (Windows 10 and later): the terminal
// renderer's bytes (terminal_renderer.h) in the console's one look, 24-bit
// PC colours and Unicode glyphs, as the UTF-16 that the console's write
// takes. A frame is one string, written in one call. Plain code, so that it
// is tested everywhere.

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/terminal_look.h"
#include "terminal/terminal_renderer.h"

// Every such console shows 24-bit colour, conhost and Windows Terminal
// alike, and takes Unicode.
inline constexpr TerminalLook WindowsConsoleLook{ColourForm::Rgb24, GlyphForm::Utf8, false};

class ConsoleSequences {
 public:
  ConsoleSequences();

  // The window's size in cells; the next frame repaints all of it.
  void Resize(int columns, int rows) { renderer_.Resize(columns, rows); }

  // Where the console passes the sequences on to a Unix terminal
  // (windows_console_pass_on.h): that terminal's own look.
  void SetLook(const TerminalLook& look) { renderer_.SetLook(look); }

  // The console's cursor was moved between frames (see
  // windows_console_pass_on.h).
  void ForgetCursor() { renderer_.ForgetCursor(); }

  // The units that show frame (SlotSize bytes) with the cursor at
  // (cursorColumn, cursorRow); empty when the console already shows it.
  // Valid until the next call.
  std::u16string_view Render(const std::uint8_t* frame, int cursorColumn, int cursorRow);

  // The console's own colours, cleared, the cursor top left, as the
  // program's normal end leaves it.
  static std::u16string_view ClearInOwnColours();
  // The console's own colours for what is written next.
  static std::u16string_view InOwnColours();

  // How many of the screen's top rows the window leaves out.
  int RowOffset() const { return renderer_.RowOffset(); }

 private:
  TerminalRenderer renderer_{WindowsConsoleLook};
  // Reserved for the largest frame, so no frame allocates.
  std::u16string units_;
};

// UTF-8 (as the renderer writes it) as UTF-16, appended to out.
void AppendUtf16(std::u16string& out, std::string_view utf8);
