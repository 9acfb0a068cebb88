#pragma once
// Wine's console, run in a Unix terminal, reads no virtual-terminal
// sequences: it keeps every unit written as a cell of text, and sends each
// cell a write changed on to the terminal as it is, moving the terminal's
// cursor its own way before and after. The terminal then reads the
// sequences, so the renderer's frame (windows_console_sequences.h) reaches
// it whole when it is written in pieces that each fit in one line of the
// console's buffer, written at the same place (PassOnColumn), and that
// each begin by placing the cursor themselves. The colours set stay set
// between pieces: the console sends none of its own while every cell it
// holds has the one attribute it last sent.
//
// Plain code, so that it is tested everywhere.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where every piece is written in the console's line: one column in, so
// that the console never starts a new terminal line to reach it.
inline constexpr int PassOnColumn = 1;

// The line's last cell holds a DEL, which the terminal ignores and which
// keeps the console from sending an erase (EL) in place of the line's
// trailing blanks.
inline constexpr char16_t PassOnLineEnd = 0x7F;

// Around a frame of more than one piece, written as pieces of their own:
// a terminal that takes synchronized output (private mode 2026) shows the
// frame once it is whole, and the others ignore the mode.
inline constexpr char16_t PassOnFrameBegins[] = u"\033[?2026h";
inline constexpr char16_t PassOnFrameEnds[] = u"\033[?2026l";

// The narrowest line that holds a piece with the longest sequence the
// renderer sends and a glyph after it.
inline constexpr int PassOnFewestColumns = 50;

// The lines the pieces are written in (0-based rows of the window).
inline constexpr int PassOnFirstLine = 0;
inline constexpr int PassOnOtherLine = 2;

// The line the pieces are written in, for the console's cursor on row
// cursorRow (0-based): never the cursor's row or the one above it, where
// the console would reach the cursor with a relative move or a new line.
inline constexpr int PassOnRow(int cursorRow) {
  return cursorRow > PassOnFirstLine + 1 ? PassOnFirstLine : PassOnOtherLine;
}

class PassOnPieces {
 public:
  PassOnPieces();

  // Splits units, sequences and glyphs as the renderer writes them, into
  // pieces of at most width units. A sequence is never split. A piece that
  // does not begin with a cursor position gets one, to where the one
  // before it left the cursor; units must place the cursor before their
  // first glyph. Returns the number of pieces.
  std::size_t Split(std::u16string_view units, std::size_t width);

  std::size_t Count() const { return ends_.size(); }
  std::u16string_view Piece(std::size_t index) const;

 private:
  void Close();

  std::u16string units_;
  std::vector<std::size_t> ends_;
};
