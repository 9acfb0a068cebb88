#pragma once
// Turns frames of the PC's 80 x 25 screen into the bytes that bring a
// terminal from the last frame to the next: only the cells that changed,
// the cursor moved only where the next changed cell is not the one after the
// last, the colours set only where they change, and the terminal cursor left
// at the console's cursor.
//
// Colours are the PC's own, in the colour form of the terminal's look (see
// terminal_look.h): 24-bit SGR of the VGA palette, the nearest of the fixed
// 256 colours, or the 16 SGR colours (30-37 and 90-97 foregrounds, 40-47
// backgrounds; PC colour numbers swap blue and red against ANSI's, so PC 1,
// blue, is SGR 34). SGR 5 is the blink bit. Glyphs are code page 437 in
// UTF-8, or in ASCII and the DEC line-drawing set.
//
// A full block (219) is sent as a blank on a background of its foreground
// colour (screen_diff.h), so no font's gaps show through a shadow; the
// 16-colour form has the bright backgrounds (100-107) for it.
//
// A terminal larger than the screen shows it at the top left, the rest
// erased in the terminal's own colours; a smaller one shows what fits: with
// 16 to 24 rows the screen's bottom rows (26 - rows to 25 on terminal rows
// 1 to rows), where the boxes and the title bar are, and the top rows
// with fewer; the columns from the left.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_layout.h"
#include "terminal/screen_diff.h"
#include "terminal/terminal_look.h"

class TerminalRenderer {
 public:
  static constexpr int kColumns = ScreenColumns;
  static constexpr int kRows = ScreenRows;
  static constexpr int kFrameBytes = SlotSize;

  explicit TerminalRenderer(const TerminalLook& look = TerminalLook{});

  // The next frame repaints everything in the new look.
  void SetLook(const TerminalLook& look);

  // Sets the terminal's size in cells (anything below 1 counts as the
  // screen's own size); the next frame repaints all of the terminal.
  void Resize(int columns, int rows);

  // The terminal's contents, colours and cursor are unknown: the next frame
  // repaints everything.
  void Invalidate();

  // The terminal's cursor was moved by someone else: the next frame places
  // it again before its first glyph.
  void ForgetCursor();

  // How many of the screen's top rows the terminal leaves out: the screen's
  // row r is the terminal's row r - RowOffset().
  int RowOffset() const;

  // The bytes that show frame (kFrameBytes: character, attribute per cell)
  // with the cursor at (cursorColumn, cursorRow), 1-based. Empty when the
  // terminal already shows it. Valid until the next call.
  std::string_view Render(const std::uint8_t* frame, int cursorColumn, int cursorRow);

  // The SGR sequence that takes the terminal from attribute `from` (or from
  // unknown colours when from is negative) to attribute `to`.
  static void AppendAttribute(std::string& out, int from, std::uint8_t to, ColourForm form = ColourForm::Sgr16);

 private:
  void MoveTo(int column, int row);
  void SetPen(int pen);
  void PutCell(std::uint8_t character, std::uint8_t attribute);
  void PutCharacterSet(bool lineDrawing);
  bool ClearAll(const std::uint8_t* frame);
  void EraseMargins();

  TerminalLook look_;
  int columns_ = kColumns;
  int rows_ = kRows;
  // The margins are to be erased.
  bool repaint_ = true;
  ScreenDiff shown_;
  std::array<ChangedRun, ScreenDiff::kMaxRuns> runs_{};
  // Where the terminal's cursor, colours and character set stand; 0 and
  // negative for unknown.
  int penColumn_ = 0;
  int penRow_ = 0;
  int pen_ = -1;
  int penLineDrawing_ = -1;
  // Reserved for the largest frame, so no frame allocates.
  std::string out_;
};
