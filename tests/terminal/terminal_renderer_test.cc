/*
 * Checks the bytes TerminalRenderer sends by playing them into a small terminal model and
 * comparing what it then shows with the PC text frame that was rendered. A test builds a frame of
 * character and attribute pairs, renders it, feeds the bytes to ModelTerminal, and lets
 * ExpectShows compare the cells. Renderer and model both carry state from one frame to the next,
 * so they must be given the same look and size, and the bytes in the order they were made. Where
 * economy matters, tests count moves, colour changes and written cells, or compare the exact
 * strings.
 */
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "terminal/cp437.h"

namespace {

constexpr int kColumns = TerminalRenderer::kColumns;
constexpr int kRows = TerminalRenderer::kRows;
using Frame = std::array<std::uint8_t, TerminalRenderer::kFrameBytes>;

// What each colour form sends for the PC's colours, written out: the SGR
// foreground codes (the background is this plus 10, or plus 70 for the
// bright ones), the nearest of the fixed 256 colours, and the VGA palette.
constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Entry n belongs to PC colour n. In the 256-colour cube an index is 16 + 36 * red + 6 * green +
// blue, each from 0 to 5, so brown, AA5500, is 16 + 36 * 3 + 6 * 1 = 130. The greys come from the
// ramp at 232, which starts at 8 and rises by 10: 248 is 168, close to 170 (AA).
constexpr int kFixedIndex[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// Also in PC order, as 0xRRGGBB: bit 0 of the number is blue, bit 1 green, bit 2 red and bit 3
// bright. Number 6 breaks the pattern, with half the green, which makes it brown.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr ColourForm kForms[] = {ColourForm::Sgr16, ColourForm::Indexed256, ColourForm::Rgb24};
const char* Name(ColourForm form) {
  return form == ColourForm::Sgr16 ? "16 colours" : form == ColourForm::Indexed256 ? "256 colours" : "24-bit";
}

// Sets just the two fields the renderer tests vary; the others keep their defaults.
TerminalLook Look(ColourForm colours, GlyphForm glyphs = GlyphForm::Utf8) {
  TerminalLook look;
  look.colours = colours;
  look.glyphs = glyphs;
  return look;
}

// The DEC line-drawing set as a terminal shows it after ESC ( 0.
char32_t DecGlyph(char c) {
  // The string starts at the backquote, 0x60, so 'q', 0x71, is entry 17, the horizontal line.
  // Capitals, digits and the blank lie outside the range and come back unchanged, which is why
  // they look the same in both sets.
  static const std::u32string kSet = U"◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";
  return c >= '`' && c <= '~' ? kSet[static_cast<std::size_t>(c - '`')] : static_cast<char32_t>(c);
}

// Just enough of a VT terminal to check the renderer's bytes: cursor
// position (CUP), erasing (EL, ED) in the current background, SGR colours
// in the one colour form it is told to expect (read back as PC colour
// numbers, -1 for the terminal's own) and blink, the G0 character set
// (ASCII or DEC line drawing), UTF-8 glyphs or, for a terminal without
// UTF-8, ASCII ones; and the pending wrap after the last column (the next
// glyph wraps, and on the last row scrolls). Anything else it does not know
// is a failure.
class ModelTerminal {
 public:
  struct Cell {
    std::uint32_t glyph = '?';
    // -2 marks a colour not yet set by any byte. It equals neither a PC colour nor -1, so a cell
    // the renderer left out cannot pass a comparison.
    int foreground = -2;
    int background = -2;
    bool blink = false;
    bool written = false;  // a glyph sent, or erased
  };

  ModelTerminal(int columns, int rows, TerminalLook look = TerminalLook{})
      : columns_(columns), rows_(rows), look_(look), cells_(static_cast<std::size_t>(columns * rows)) {}

  // Each helper returns the index of the first byte after what it read. A sequence or glyph must
  // be whole within one call, but position, colours, character set and pending wrap last from call
  // to call, as on a real terminal.
  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = Escape(bytes, i);
      } else if (byte < 0x20 || byte == 0x7F) {
        ADD_FAILURE() << "control byte " << int(byte) << " sent";
        ++i;
      } else {
        i = Glyph(bytes, i);
      }
    }
  }

  const Cell& At(int column, int row) const {
    // Columns and rows count from 1, as in cursor sequences: on 80 columns, column 10 of row 3 is
    // index 2 * 80 + 9 = 169.
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  // Starts a new count between two frames. Cells, cursor and colours stay as they are, because the
  // next bytes build on them, and the scroll count stays too, so a scroll in an earlier frame
  // still shows up at the end.
  void ForgetWrites() {
    for (Cell& cell : cells_) cell.written = false;
    moves_ = 0;
    attributeChanges_ = 0;
    setChanges_ = 0;
    glyphsOutside_ = 0;
  }
  // Holds column and row pairs, in that order, so a test can compare it directly with the set of
  // cells it changed.
  std::set<std::pair<int, int>> Written() const {
    std::set<std::pair<int, int>> written;
    for (int row = 1; row <= rows_; ++row)
      for (int column = 1; column <= columns_; ++column)
        if (At(column, row).written) written.insert({column, row});
    return written;
  }
  int column() const { return column_; }
  int row() const { return row_; }
  int moves() const { return moves_; }
  int attributeChanges() const { return attributeChanges_; }
  int setChanges() const { return setChanges_; }
  int scrolls() const { return scrolls_; }
  // Glyphs sent outside the top left 80 x 25.
  int glyphsOutside() const { return glyphsOutside_; }

 private:
  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '(') {
      if (i + 2 >= bytes.size() || (bytes[i + 2] != '0' && bytes[i + 2] != 'B')) {
        ADD_FAILURE() << "unknown character set at " << i;
        return i + 2;
      }
      // A UTF-8 look has no use for the character sets, so choosing one there is reported, though
      // the model still follows it.
      EXPECT_EQ(look_.glyphs, GlyphForm::LineDrawing) << "a character set chosen for a UTF-8 terminal";
      lineDrawing_ = bytes[i + 2] == '0';
      ++setChanges_;
      return i + 3;
    }
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "Esc without [ at " << i;
      return i + 1;
    }
    // Starts with a single 0, so a sequence without numbers reads as {0}, the default for SGR and
    // erasing. Each semicolon opens another 0, and digits build up the last entry: "5;10" gives
    // {5, 10}.
    std::vector<int> parameters{0};
    std::size_t j = i + 2;
    for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
      if (bytes[j] == ';') {
        parameters.push_back(0);
      } else {
        parameters.back() = parameters.back() * 10 + (bytes[j] - '0');
      }
    }
    if (j == bytes.size()) {
      ADD_FAILURE() << "sequence cut short";
      return j;
    }
    if (bytes[j] == 'H') {
      // A missing or zero coordinate means 1, and the row comes before the column.
      int row = parameters[0] == 0 ? 1 : parameters[0];
      int column = parameters.size() < 2 || parameters[1] == 0 ? 1 : parameters[1];
      // A real terminal would pull such a position back onto the screen and hide the mistake, so
      // it is reported here.
      EXPECT_TRUE(column >= 1 && column <= columns_ && row >= 1 && row <= rows_)
          << "cursor sent off the terminal to " << column << "," << row;
      column_ = column;
      row_ = row;
      // A move cancels the pending wrap. This is what lets a frame end in the bottom right cell
      // without scrolling, provided the cursor is moved before the next glyph.
      wrapPending_ = false;
      ++moves_;
    } else if (bytes[j] == 'm') {
      Sgr(parameters);
      // Counts sequences, not parameters: one that sets blink and both colours together is one
      // change.
      ++attributeChanges_;
    } else if (bytes[j] == 'K' && parameters == std::vector<int>{0}) {
      Erase(column_, row_, columns_, row_);
    } else if (bytes[j] == 'J' && parameters == std::vector<int>{0}) {
      // Clears from the cursor to the end of its row, then the rows below. On the last row there
      // are none, so the second step is skipped.
      Erase(column_, row_, columns_, row_);
      if (row_ < rows_) Erase(1, row_ + 1, columns_, rows_);
    } else if (bytes[j] == 'J' && parameters == std::vector<int>{2}) {
      Erase(1, 1, columns_, rows_);
    } else {
      ADD_FAILURE() << "unexpected final " << bytes[j];
    }
    return j + 1;
  }

  void Erase(int fromColumn, int fromRow, int toColumn, int toRow) {
    for (int row = fromRow; row <= toRow; ++row) {
      for (int column = fromColumn; column <= toColumn; ++column) {
        // An erased cell becomes a blank in the current background without blink and counts as
        // written. Erasing moves no cursor and adds nothing to glyphsOutside_, which is how tests
        // tell it from painting blanks.
        cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)] =
            Cell{' ', foreground_, background_, false, true};
      }
    }
  }

  // Reads the colour after 38 or 48, in the form the model expects.
  int ExtendedColour(const std::vector<int>& parameters, std::size_t* k) {
    const int* table = look_.colours == ColourForm::Indexed256 ? kFixedIndex : nullptr;
    // k stands on the 38 or 48 and is left on the last number used, so the caller's loop steps to
    // the next code: for 38;5;231 it goes from 0 to 2. The table is null unless 256 colours are
    // expected, so an index sent in another form falls through to the failure below.
    if (parameters.size() > *k + 2 && parameters[*k + 1] == 5 && table != nullptr) {
      int index = parameters[*k + 2];
      *k += 2;
      const int* found = std::find(table, table + 16, index);
      EXPECT_NE(found, table + 16) << "index " << index << " is none of the PC's colours";
      // An index missing from the table gives 16, which matches no attribute, so the later cell
      // comparison fails as well.
      return static_cast<int>(found - table);
    }
    if (parameters.size() > *k + 4 && parameters[*k + 1] == 2 && look_.colours == ColourForm::Rgb24) {
      // Packs the three parts as 0xRRGGBB to match kVga: 170, 85, 0 becomes 0xAA5500, colour 6.
      std::uint32_t rgb = static_cast<std::uint32_t>(parameters[*k + 2] << 16 | parameters[*k + 3] << 8 |
                                                     parameters[*k + 4]);
      *k += 4;
      const std::uint32_t* found = std::find(kVga, kVga + 16, rgb);
      EXPECT_NE(found, kVga + 16) << std::hex << rgb << " is none of the PC's colours";
      return static_cast<int>(found - kVga);
    }
    ADD_FAILURE() << "a colour not of the expected form";
    *k = parameters.size();
    // With k now at the end, the caller's loop stops instead of reading the rest of the colour as
    // codes of their own.
    return -2;
  }

  // The PC colour whose 16-colour foreground code is code.
  static int SixteenColour(int code) {
    // The place in the table is the PC number: 31, the SGR red, stands at 4. Callers pass 30 to 37
    // or 90 to 97, and the table holds all of these, so the search succeeds.
    return static_cast<int>(std::find(kForegroundSgr, kForegroundSgr + 16, code) - kForegroundSgr);
  }

  void Sgr(const std::vector<int>& parameters) {
    bool sixteen = look_.colours == ColourForm::Sgr16;
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      int code = parameters[k];
      if (code == 0) {
        // The model accepts no code that ends blink alone, so the renderer has to reset with 0 and
        // then set both colours again.
        foreground_ = background_ = -1;
        blink_ = false;
      } else if (code == 5) {
        blink_ = true;
      } else if (code == 38 || code == 48) {
        (code == 38 ? foreground_ : background_) = ExtendedColour(parameters, &k);
      } else if (sixteen && ((code >= 30 && code <= 37) || (code >= 90 && code <= 97))) {
        foreground_ = SixteenColour(code);
      } else if (sixteen && ((code >= 40 && code <= 47) || (code >= 100 && code <= 107))) {
        // Background codes lie 10 above the foreground ones, so 44 is looked up as 34, colour 1,
        // and 107 as 97, colour 15.
        background_ = SixteenColour(code - 10);
      } else {
        ADD_FAILURE() << "unexpected SGR " << code << " for " << Name(look_.colours);
      }
    }
  }

  std::size_t Glyph(std::string_view bytes, std::size_t i) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length of a UTF-8 sequence: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, otherwise four.
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (look_.glyphs == GlyphForm::LineDrawing && lead >= 0x80) {
      ADD_FAILURE() << "byte " << int(lead) << " sent to a terminal without UTF-8";
      length = 1;
    }
    // The mask keeps the payload bits of the lead byte, 0x0F for three bytes, and each later byte
    // adds six. E2 94 80 gives 2, then 0x94, then 0x2500, the horizontal line.
    std::uint32_t codePoint = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    if (lineDrawing_) codePoint = DecGlyph(static_cast<char>(codePoint));
    // The wrap is carried out when the next glyph arrives, not when the last column is filled. On
    // the bottom row it counts as a scroll; the cells are not shifted, since the tests expect a
    // count of 0.
    if (wrapPending_) {
      column_ = 1;
      if (row_ == rows_) {
        ++scrolls_;
      } else {
        ++row_;
      }
      wrapPending_ = false;
    }
    // Tested after the wrap, so that the glyph is counted where it really lands.
    if (column_ > TerminalRenderer::kColumns || row_ > TerminalRenderer::kRows) ++glyphsOutside_;
    Cell& cell = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)];
    cell = Cell{codePoint, foreground_, background_, blink_, true};
    if (column_ == columns_) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
    return i + static_cast<std::size_t>(length);
  }

  int columns_;
  int rows_;
  TerminalLook look_;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  // Set while the cursor rests on the last column after a glyph there.
  bool wrapPending_ = false;
  bool lineDrawing_ = false;
  int foreground_ = -1;
  int background_ = -1;
  bool blink_ = false;
  int moves_ = 0;
  int attributeChanges_ = 0;
  int setChanges_ = 0;
  int scrolls_ = 0;
  int glyphsOutside_ = 0;
};

// Column and row count from 1. A cell takes two bytes in the frame, the character and then its
// attribute.
void SetCell(Frame& frame, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  std::size_t at = CellOffset(column, row);
  frame[at] = character;
  frame[at + 1] = attribute;
}

Frame Filled(std::uint8_t character, std::uint8_t attribute) {
  Frame frame{};
  for (std::size_t i = 0; i < frame.size(); i += 2) {
    frame[i] = character;
    frame[i + 1] = attribute;
  }
  return frame;
}

// Every byte value and a spread of attributes, blink included.
Frame Varied() {
  Frame frame{};
  for (int i = 0; i < kColumns * kRows; ++i) {
    frame[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i);
    // The attribute changes every 7 cells, so runs of equal colours occur as well as changes. As
    // 37 is odd and there are 286 steps, every attribute value turns up; cells 7 to 13, for
    // example, have 37, which is 0x25.
    frame[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>((i / 7) * 37);
  }
  return frame;
}

constexpr std::uint8_t kFullBlock = 219;

// A full block shows as a blank on its foreground colour; what it is drawn
// with otherwise does not show.
// rowOffset: the screen's rows left out at the top.
void ExpectShows(const ModelTerminal& terminal, const Frame& frame, int columns, int rows, int rowOffset = 0) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      // With an offset of 5, row 1 of the terminal is compared with row 6 of the screen.
      std::size_t at = CellOffset(column, row + rowOffset);
      const ModelTerminal::Cell& cell = terminal.At(column, row);
      std::uint8_t attribute = frame[at + 1];
      if (frame[at] == kFullBlock) {
        ASSERT_EQ(cell.glyph, U' ') << column << "," << row;
        ASSERT_EQ(cell.background, attribute & 15) << column << "," << row;
        continue;
      }
      ASSERT_EQ(cell.glyph, Cp437ToUnicode(frame[at])) << column << "," << row;
      ASSERT_EQ(cell.foreground, attribute & 15) << column << "," << row;
      // The low four bits are the foreground, the next three the background and the top bit blink:
      // 0x8A is colour 10 on 0, blinking.
      ASSERT_EQ(cell.background, (attribute >> 4) & 7) << column << "," << row;
      ASSERT_EQ(cell.blink, (attribute & 0x80) != 0) << column << "," << row;
    }
  }
}

TEST(TerminalRenderer, FirstFrameShowsEveryCellInPcColoursAndGlyphsInEachColourForm) {
  Frame frame = Varied();
  const std::uint8_t box[] = {201, 205, 187, 186, 200, 188, kFullBlock, 194, 0};
  for (int i = 0; i < 9; ++i) SetCell(frame, 10 + i, 3, box[i], 0x1F);
  for (ColourForm form : kForms) {
    SCOPED_TRACE(Name(form));
    TerminalRenderer renderer(Look(form));
    ModelTerminal terminal(kColumns, kRows, Look(form));
    terminal.Feed(renderer.Render(frame.data(), 33, 12));

    ExpectShows(terminal, frame, kColumns, kRows);
    std::u32string glyphs;
    for (int i = 0; i < 9; ++i) glyphs += static_cast<char32_t>(terminal.At(10 + i, 3).glyph);
    // The full block, seventh in the row, and character 0, the last, both appear as blanks.
    EXPECT_EQ(glyphs, U"╔═╗║╚╝ ┬ ");
    EXPECT_EQ(terminal.At(16, 3).background, 15) << "the block's white";
    EXPECT_EQ(terminal.scrolls(), 0);
    EXPECT_EQ(terminal.column(), 33);
    EXPECT_EQ(terminal.row(), 12);
  }
}

TEST(TerminalRenderer, LargerTerminalShowsTheScreenTopLeftWithTheRestErasedInItsOwnColours) {
  for (bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "a cleared screen" : "a busy screen");
    // The cleared frame is one attribute throughout and the busy one is not, so the renderer may
    // take different ways to paint them. The background of 0x0F is 0, which the model keeps apart
    // from the terminal's own, -1, so a margin erased in the frame's black would fail.
    Frame frame = cleared ? Filled(' ', 0x0F) : Varied();
    TerminalRenderer renderer;
    renderer.Resize(100, 30);
    ModelTerminal terminal(100, 30);
    terminal.Feed(renderer.Render(frame.data(), 80, 25));

    ExpectShows(terminal, frame, kColumns, kRows);
    for (int row = 1; row <= 30; ++row) {
      // Beside the screen the margin begins at column 81; below row 25 it takes the whole width.
      for (int column = row <= kRows ? kColumns + 1 : 1; column <= 100; ++column) {
        const ModelTerminal::Cell& cell = terminal.At(column, row);
        ASSERT_TRUE(cell.written && cell.glyph == ' ' && cell.background == -1) << column << "," << row;
      }
    }
    EXPECT_EQ(terminal.glyphsOutside(), 0) << "erased, not painted blank by blank";
    EXPECT_EQ(terminal.scrolls(), 0);
    EXPECT_EQ(terminal.column(), 80);
    EXPECT_EQ(terminal.row(), 25);
  }
}

TEST(TerminalRenderer, SmallerTerminalShowsWhatFitsAndKeepsTheCursorOnIt) {
  Frame frame = Varied();
  TerminalRenderer renderer;
  renderer.Resize(60, 15);
  ModelTerminal terminal(60, 15);
  terminal.Feed(renderer.Render(frame.data(), 70, 22));
  ExpectShows(terminal, frame, 60, 15);
  EXPECT_EQ(terminal.scrolls(), 0);
  EXPECT_EQ(terminal.column(), 60);
  EXPECT_EQ(terminal.row(), 15);

  Frame changed = frame;
  // Both cells lie outside the 60 by 15 shown, one too far right and one too far down, and the
  // cursor is asked for where it was, so there is nothing to send.
  SetCell(changed, 70, 5, 'x', 0x1F);
  SetCell(changed, 5, 23, 'x', 0x1F);
  terminal.ForgetWrites();
  EXPECT_EQ(renderer.Render(changed.data(), 70, 22), "");
}

TEST(TerminalRenderer, With16To24RowsTheScreensBottomRowsShow) {
  struct Case {
    int columns, rows;
    int offset;  // the screen's rows left out at the top
  };
  // From 16 to 24 rows the offset is 25 less the rows, so 20 rows leave out the top 5. With 15 or
  // fewer it is 0 again and the top rows show. The width has no say, as 60 x 24 proves.
  const Case cases[] = {{80, 25, 0}, {80, 24, 1}, {80, 20, 5}, {80, 16, 9}, {60, 24, 1}, {80, 15, 0}, {80, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    Frame frame = Varied();
    TerminalRenderer renderer;
    renderer.Resize(c.columns, c.rows);
    EXPECT_EQ(renderer.RowOffset(), c.offset);
    ModelTerminal terminal(c.columns, c.rows);
    // The cursor where the question leaves it: the Yes bar's right border.
    terminal.Feed(renderer.Render(frame.data(), 63, 11));
    ExpectShows(terminal, frame, std::min(c.columns, kColumns), c.rows, c.offset);
    EXPECT_EQ(terminal.scrolls(), 0);
    EXPECT_EQ(terminal.column(), 63 <= c.columns ? 63 : c.columns);
    // The offset comes off before the limit: with 16 rows, screen row 11 is terminal row 11 - 9 =
    // 2; with 10 rows it is held at 10.
    EXPECT_EQ(terminal.row(), std::min(11 - c.offset, c.rows));

    // A row left out sends nothing; the title bar's row shows its changes;
    // a cursor above the rows shown stands on the first.
    Frame changed = frame;
    terminal.ForgetWrites();
    if (c.offset > 0) {
      SetCell(changed, 5, c.offset, 'x', 0x1F);
      EXPECT_EQ(renderer.Render(changed.data(), 1, 1), "\033[1;1H");
    }
    // This is the lowest screen row shown: 5 + 20 = 25 with 20 rows, but 15 with 15.
    SetCell(changed, 5, c.offset + c.rows, 'y', 0x4F);
    terminal.Feed(renderer.Render(changed.data(), 63, 11));
    ExpectShows(terminal, changed, std::min(c.columns, kColumns), c.rows, c.offset);
  }
}

TEST(TerminalRenderer, SendsOnlyChangedCellsAndMovesOnlyBetweenRuns) {
  Frame before = Varied();
  TerminalRenderer renderer;
  ModelTerminal terminal(kColumns, kRows);
  terminal.Feed(renderer.Render(before.data(), 1, 1));
  terminal.ForgetWrites();

  Frame after = before;
  std::set<std::pair<int, int>> changed;
  auto change = [&](int column, int row) {
    SetCell(after, column, row, 'Z', 0x4E);
    changed.insert({column, row});
  };
  for (int column = 20; column < 25; ++column) change(column, 3);  // one run
  change(80, 10);  // the end of a row ...
  change(1, 11);   // ... and the start of the next: a move, never a wrap
  change(40, 17);
  change(80, 25);  // the last cell must not scroll the terminal
  std::string_view bytes = renderer.Render(after.data(), 5, 5);
  terminal.Feed(bytes);

  // The sets must be equal, so an unchanged cell sent again fails just as a changed cell left out
  // does.
  EXPECT_EQ(terminal.Written(), changed);
  ExpectShows(terminal, after, kColumns, kRows);
  EXPECT_EQ(terminal.moves(), 5 + 1) << "one move per run, and one to the cursor";
  EXPECT_EQ(terminal.scrolls(), 0);
  EXPECT_EQ(terminal.column(), 5);
  EXPECT_EQ(terminal.row(), 5);
}

TEST(TerminalRenderer, SetsColoursOnlyWhereTheAttributeChanges) {
  Frame before{};
  // The characters stay 0, which shows as a blank, so the whole screen has one look.
  for (std::size_t i = 0; i < before.size(); i += 2) before[i + 1] = 0x07;
  for (ColourForm form : kForms) {
    SCOPED_TRACE(Name(form));
    TerminalRenderer renderer(Look(form));
    ModelTerminal terminal(kColumns, kRows, Look(form));
    terminal.Feed(renderer.Render(before.data(), 1, 1));
    EXPECT_EQ(terminal.attributeChanges(), 1) << "a screen in one attribute needs one";
    terminal.ForgetWrites();

    Frame after = before;
    for (int column = 10; column < 30; ++column) SetCell(after, column, 8, 'a', column < 20 ? 0x1F : 0x4E);
    for (int column = 10; column < 30; ++column) SetCell(after, column, 9, 'b', column < 20 ? 0x1F : 0x4E);
    // A shadow beside black costs no change at all.
    SetCell(after, 40, 9, kFullBlock, 0x04);
    // The red run before leaves background 4, and a full block in foreground 4 is a blank on
    // background 4, so column 40 needs no change. This blank needs background 0 and makes the
    // fifth; its foreground does not show and is not sent.
    SetCell(after, 41, 9, ' ', 0x04);
    terminal.Feed(renderer.Render(after.data(), 1, 1));
    EXPECT_EQ(terminal.attributeChanges(), 5) << "blue, red, then blue and red again on the next row, then black";
    ExpectShows(terminal, after, kColumns, kRows);
  }
}

TEST(TerminalRenderer, SendsNothingForTheSameFrameAndOneMoveForACursorMove) {
  Frame frame = Varied();
  TerminalRenderer renderer;
  renderer.Render(frame.data(), 1, 1);
  EXPECT_EQ(renderer.Render(frame.data(), 1, 1), "");
  EXPECT_EQ(renderer.Render(frame.data(), 15, 10), "\033[10;15H");
}

TEST(TerminalRenderer, RepaintsEverythingAfterInvalidateOrResize) {
  Frame frame = Varied();
  TerminalRenderer renderer;
  renderer.Render(frame.data(), 1, 1);
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 0) {
      renderer.Invalidate();
    } else if (pass == 1) {
      renderer.Resize(kColumns, kRows);
    } else {
      renderer.SetLook(Look(ColourForm::Rgb24));
    }
    // A new model has nothing written and no PC colours set, so the repaint passes only if it
    // sends every cell and sets its colours again. The 24-bit look comes in the last pass because
    // it stays with the renderer.
    ModelTerminal terminal(kColumns, kRows, Look(pass == 2 ? ColourForm::Rgb24 : ColourForm::Sgr16));
    terminal.Feed(renderer.Render(frame.data(), 1, 1));
    EXPECT_EQ(terminal.Written().size(), static_cast<std::size_t>(kColumns * kRows));
    ExpectShows(terminal, frame, kColumns, kRows);
  }
}

TEST(TerminalRenderer, AttributeChangesUseTheSgrFormsOfEachColourForm) {
  struct Change {
    ColourForm form;
    // The attribute the terminal has now, or -1 when it is not known; then the sequence starts
    // with 0 and sets everything.
    int from;
    std::uint8_t to;
    std::string expected;
  };
  constexpr ColourForm k16 = ColourForm::Sgr16;
  constexpr ColourForm k256 = ColourForm::Indexed256;
  constexpr ColourForm kRgb = ColourForm::Rgb24;
  // From a known attribute just the part that differs is sent: 0x1F to 0x1E changes the foreground
  // and gives 93 alone. Turning blink on adds a 5, but turning it off, as from 0x87 to 0x07, takes
  // a 0, which also drops the colours, so both follow.
  const Change changes[] = {
      {k16, -1, 0x07, "\033[0;37;40m"},    {k16, -1, 0x1F, "\033[0;97;44m"},   {k16, -1, 0x4E, "\033[0;93;41m"},
      {k16, -1, 0x06, "\033[0;33;40m"},    {k16, -1, 0x8A, "\033[0;5;92;40m"}, {k16, -1, 0x73, "\033[0;36;47m"},
      {k16, -1, 0x58, "\033[0;90;45m"},    {k16, 0x1F, 0x1E, "\033[93m"},      {k16, 0x1F, 0x4F, "\033[41m"},
      {k16, 0x1F, 0x21, "\033[34;42m"},    {k16, 0x07, 0x87, "\033[5m"},       {k16, 0x87, 0x07, "\033[0;37;40m"},
      {k16, 0x87, 0x97, "\033[44m"},       {k16, 0x07, 0x07, ""},
      // The fixed 256: the cube for the colours, the grey ramp for the greys.
      {k256, -1, 0x2F, "\033[0;38;5;231;48;5;34m"},
      {k256, -1, 0x70, "\033[0;38;5;16;48;5;248m"},
      {k256, -1, 0x48, "\033[0;38;5;240;48;5;124m"},
      {k256, -1, 0x16, "\033[0;38;5;130;48;5;19m"},
      {k256, -1, 0x39, "\033[0;38;5;63;48;5;37m"},
      {k256, -1, 0x5A, "\033[0;38;5;83;48;5;127m"},
      {k256, -1, 0x0B, "\033[0;38;5;87;48;5;16m"},
      {k256, -1, 0x0C, "\033[0;38;5;203;48;5;16m"},
      {k256, -1, 0x8D, "\033[0;5;38;5;207;48;5;16m"},
      {k256, 0x0D, 0x0E, "\033[38;5;227m"},
      {k256, 0x0E, 0x7E, "\033[48;5;248m"},
      {kRgb, -1, 0x2F, "\033[0;38;2;255;255;255;48;2;0;170;0m"},
      {kRgb, -1, 0x16, "\033[0;38;2;170;85;0;48;2;0;0;170m"},
      {kRgb, 0x16, 0x48, "\033[38;2;85;85;85;48;2;170;0;0m"},
      {kRgb, 0x48, 0x4C, "\033[38;2;255;85;85m"},
      {kRgb, 0x4C, 0xCC, "\033[5m"},
      {kRgb, 0xCC, 0x4C, "\033[0;38;2;255;85;85;48;2;170;0;0m"},
  };
  for (const Change& change : changes) {
    std::string out;
    TerminalRenderer::AppendAttribute(out, change.from, change.to, change.form);
    EXPECT_EQ(out, change.expected) << Name(change.form) << ": " << change.from << " -> " << int(change.to);
  }
}

// The same screens in each colour form, byte for byte: the start on a
// cleared screen, then a highlighted item beside a shadow and a grey one,
// and a shadow cell under the pointer, whose colours the pointer inverts
// (black on green, 0x20, becomes white on magenta, 0x5F).
TEST(TerminalRenderer, SameFramesGiveTheExactBytesInEachColourForm) {
  struct Case {
    ColourForm form;
    std::string cleared;
    std::string changed;
    std::string pointed;
  };
  // In the second string the A keeps the white foreground already set and needs just a black
  // background. The block after it, in foreground 0, is a blank on that same black and follows
  // without a change. In the third, 0x5F turns the block into a blank on white, so a background
  // alone is sent.
  const Case cases[] = {
      {ColourForm::Sgr16, "\033[0;97;42m\033[2J\033[1;1H", "\033[5;10H\033[40mA \033[30;47mB\033[1;1H",
       "\033[5;11H\033[107m \033[1;1H"},
      {ColourForm::Indexed256, "\033[0;38;5;231;48;5;34m\033[2J\033[1;1H",
       "\033[5;10H\033[48;5;16mA \033[38;5;16;48;5;248mB\033[1;1H", "\033[5;11H\033[48;5;231m \033[1;1H"},
      {ColourForm::Rgb24, "\033[0;38;2;255;255;255;48;2;0;170;0m\033[2J\033[1;1H",
       "\033[5;10H\033[48;2;0;0;0mA \033[38;2;0;0;0;48;2;170;170;170mB\033[1;1H",
       "\033[5;11H\033[48;2;255;255;255m \033[1;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.form));
    TerminalRenderer renderer(Look(c.form));
    Frame frame = Filled(' ', 0x2F);
    EXPECT_EQ(renderer.Render(frame.data(), 1, 1), c.cleared);
    SetCell(frame, 10, 5, 'A', 0x0F);
    SetCell(frame, 11, 5, kFullBlock, 0x20);
    SetCell(frame, 12, 5, 'B', 0x70);
    EXPECT_EQ(renderer.Render(frame.data(), 1, 1), c.changed);
    SetCell(frame, 11, 5, kFullBlock, 0x5F);
    EXPECT_EQ(renderer.Render(frame.data(), 1, 1), c.pointed);
  }
}

TEST(TerminalRenderer, WithoutUtf8FramesAreDrawnInDecLineDrawingAndNoByteAbove127IsSent) {
  Frame frame = Varied();
  // A double frame, a shadow, a title in lower case and the title bar's tee.
  const std::uint8_t row[] = {201, 205, 205, 187, kFullBlock, 'q', 'z', 194, 'Q', 130, 171, 1, 255};
  for (std::size_t i = 0; i < sizeof row; ++i) SetCell(frame, static_cast<int>(10 + i), 3, row[i], 0x7F);
  for (ColourForm form : kForms) {
    SCOPED_TRACE(Name(form));
    TerminalLook look = Look(form, GlyphForm::LineDrawing);
    TerminalRenderer renderer(look);
    ModelTerminal terminal(kColumns, kRows, look);
    std::string_view bytes = renderer.Render(frame.data(), 1, 1);
    EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; }), 0);
    terminal.Feed(bytes);
    std::u32string glyphs;
    for (std::size_t i = 0; i < sizeof row; ++i) glyphs += static_cast<char32_t>(terminal.At(10 + int(i), 3).glyph);
    EXPECT_EQ(glyphs, U"┌──┐ qz┬Qe?? ");
    EXPECT_EQ(terminal.At(14, 3).background, 15);

    // Row 3 again, after the first frame ended on a line-drawing glyph:
    // ASCII for "qz", line drawing for the tee, ASCII for the e; a blank
    // or a capital letter needs no change of set.
    terminal.ForgetWrites();
    Frame again = frame;
    // The new attribute makes all 13 cells differ from the first frame, though their characters
    // are the same.
    for (std::size_t i = 0; i < sizeof row; ++i) SetCell(again, static_cast<int>(10 + i), 3, row[i], 0x70);
    terminal.Feed(renderer.Render(again.data(), 1, 1));
    EXPECT_EQ(terminal.setChanges(), 3);
  }
}

}  // namespace
