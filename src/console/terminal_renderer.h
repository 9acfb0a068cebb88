#pragma once
// Turns frames of the PC's 80 x 25 screen into the bytes that bring a
// terminal from the last frame to the next: only the cells that changed,
// the cursor moved only where the next changed cell is not the one after the
// last, the colours set only where they change, and the terminal cursor left
// at the console's cursor.
//
// Colours are the 16-colour SGR forms every target terminal knows: 30-37
// and 90-97 for the 16 foregrounds, 40-47 for the 8 backgrounds, 5 for the
// blink bit; PC colour numbers swap blue and red against ANSI's, so PC 1
// (blue) is SGR 34 and PC 4 (red) SGR 31. Glyphs are code page 437 in UTF-8.
//
// A terminal larger than the screen shows it at the top left with black
// around it; a smaller one shows what fits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TerminalRenderer {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kFrameBytes = kColumns * kRows * 2;

  TerminalRenderer();

  // Sets the terminal's size in cells (anything below 1 counts as the
  // screen's own size); the next frame repaints all of the terminal.
  void Resize(int columns, int rows);

  // The terminal's contents, colours and cursor are unknown: the next frame
  // repaints everything.
  void Invalidate();

  // The bytes that show frame (kFrameBytes: character, attribute per cell)
  // with the cursor at (cursorColumn, cursorRow), 1-based. Empty when the
  // terminal already shows it. Valid until the next call.
  std::string_view Render(const std::uint8_t* frame, int cursorColumn, int cursorRow);

  // The SGR sequence that takes the terminal from attribute `from` (or from
  // unknown colours when from is negative) to attribute `to`.
  static void AppendAttribute(std::string& out, int from, std::uint8_t to);

 private:
  void MoveTo(int column, int row);
  void SetAttribute(std::uint8_t attribute);
  void PutGlyph(std::uint8_t character);
  void PaintMargins(int row);

  int columns_ = kColumns;
  int rows_ = kRows;
  bool repaint_ = true;
  std::array<std::uint8_t, kFrameBytes> shown_{};
  // Where the terminal's cursor and colours stand; 0 and -1 for unknown.
  int penColumn_ = 0;
  int penRow_ = 0;
  int penAttribute_ = -1;
  // Reserved for the largest frame at the current size, so no frame
  // allocates.
  std::string out_;
};
