/*
 * Checks the byte stream TerminalRenderer sends by playing it into a small model of a terminal and
 * comparing the model's cells with the frame. A frame holds two bytes per cell, character then
 * attribute, row by row. The renderer remembers what it last sent, so a test that looks at updates
 * feeds the first frame to the model, calls ForgetWrites, and feeds the next frame to the same
 * model. The model counts moves, colour changes and scrolls, which shows wasted output as well as
 * wrong output.
 */
#include "console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"

namespace {

constexpr int kColumns = TerminalRenderer::kColumns;
constexpr int kRows = TerminalRenderer::kRows;
using Frame = std::array<std::uint8_t, TerminalRenderer::kFrameBytes>;

// The SGR foreground of each PC colour; the background of 0-7 is this
// plus 10.
constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Just enough of a VT terminal to check the renderer's bytes: cursor
// position (CUP), SGR colours and blink, UTF-8 glyphs, and the pending wrap
// after the last column (the next glyph wraps, and on the last row
// scrolls). Anything else it does not know is a failure.
class ModelTerminal {
 public:
  struct Cell {
    // The starting values match no colour code, so a cell the renderer never painted fails the
    // colour comparison.
    std::uint32_t glyph = '?';
    int foreground = -1;
    int background = -1;
    bool blink = false;
    // Set by Glyph and cleared by ForgetWrites, so it tells a cell sent again from one that merely
    // kept its content.
    bool written = false;
  };

  ModelTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  // Sequence and Glyph each take the index of their first byte and return the index after their
  // last, which is how the loop advances.
  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = Sequence(bytes, i);
      } else if (byte < 0x20 || byte == 0x7F) {
        ADD_FAILURE() << "control byte " << int(byte) << " sent";
        ++i;
      } else {
        i = Glyph(bytes, i);
      }
    }
  }

  // Column and row count from 1 and are not checked, so callers keep within the size given to the
  // constructor.
  const Cell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  // Content, cursor, colours and the scroll count stay, because the renderer's next output builds
  // on them. Only the marks and the two counters start over.
  void ForgetWrites() {
    for (Cell& cell : cells_) cell.written = false;
    moves_ = 0;
    attributeChanges_ = 0;
  }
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
  int scrolls() const { return scrolls_; }

 private:
  // Reads one Esc [ sequence. On a malformed one it records a failure and still returns a later
  // index, so Feed goes on and ends.
  std::size_t Sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "Esc without [ at " << i;
      return i + 1;
    }
    // Starts with a single 0, so a sequence without numbers reads as parameter 0. Each semicolon
    // opens another: 10;15 becomes 10 and 15.
    std::vector<int> parameters{0};
    std::size_t j = i + 2;
    for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
      if (bytes[j] == ';') {
        parameters.push_back(0);
      } else {
        parameters.back() = parameters.back() * 10 + (bytes[j] - '0');
      }
    }
    // Checked before the final byte is looked at, since here there is none.
    if (j == bytes.size()) {
      ADD_FAILURE() << "sequence cut short";
      return j;
    }
    if (bytes[j] == 'H') {
      // The row comes first, and a parameter that is 0 or left out means 1.
      int row = parameters[0] == 0 ? 1 : parameters[0];
      int column = parameters.size() < 2 || parameters[1] == 0 ? 1 : parameters[1];
      EXPECT_TRUE(column >= 1 && column <= columns_ && row >= 1 && row <= rows_)
          << "cursor sent off the terminal to " << column << "," << row;
      column_ = column;
      row_ = row;
      // A move cancels the pending wrap. That lets the renderer write the last column, even of the
      // last row, and then move away without a wrap or a scroll.
      wrapPending_ = false;
      ++moves_;
    } else if (bytes[j] == 'm') {
      // Applied from left to right, so in 0;97;44 the reset comes before the two colours. A reset
      // placed last would wipe them.
      for (int code : parameters) Sgr(code);
      // Counts sequences and not codes: 0;97;44 is one change.
      ++attributeChanges_;
    } else {
      ADD_FAILURE() << "unexpected final " << bytes[j];
    }
    return j + 1;
  }

  void Sgr(int code) {
    if (code == 0) {
      // After a reset the colours are the terminal's own, kept as -1. A renderer that resets
      // without setting both colours again fails ExpectShows.
      foreground_ = background_ = -1;
      blink_ = false;
    } else if (code == 5) {
      // Nothing but a reset turns blink off in this model, so going from a blinking to a steady
      // attribute has to send the full form.
      blink_ = true;
    } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
      foreground_ = code;
    } else if (code >= 40 && code <= 47) {
      background_ = code;
    } else {
      ADD_FAILURE() << "unexpected SGR " << code;
    }
  }

  std::size_t Glyph(std::string_view bytes, std::size_t i) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length, and the mask keeps its payload bits. For E2 95 90 the length
    // is 3 and the mask 0x0F, so the value goes from 2 to 0x95 to 0x2550, the double horizontal
    // line.
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t codePoint = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    // The wrap left over from the last column happens now, before the glyph is stored. On the last
    // row it is only counted as a scroll and the cells are not shifted, as the tests want that
    // count to stay 0.
    if (wrapPending_) {
      column_ = 1;
      if (row_ == rows_) {
        ++scrolls_;
      } else {
        ++row_;
      }
      wrapPending_ = false;
    }
    Cell& cell = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)];
    cell = Cell{codePoint, foreground_, background_, blink_, true};
    // The cursor stays on the last column until the next glyph or move, so column() still gives
    // that column here.
    if (column_ == columns_) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
    return i + static_cast<std::size_t>(length);
  }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  bool wrapPending_ = false;
  int foreground_ = -1;
  int background_ = -1;
  bool blink_ = false;
  int moves_ = 0;
  int attributeChanges_ = 0;
  int scrolls_ = 0;
};

void SetCell(Frame& frame, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  // Column and row count from 1, and a cell takes two bytes: column 10 of row 3 is at ((2 * 80) +
  // 9) * 2 = 338.
  std::size_t at = static_cast<std::size_t>(((row - 1) * kColumns + column - 1) * 2);
  frame[at] = character;
  frame[at + 1] = attribute;
}

// Every byte value and a spread of attributes, blink included.
Frame Varied() {
  Frame frame{};
  for (int i = 0; i < kColumns * kRows; ++i) {
    frame[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i);
    // The attribute changes every 7 cells. As 37 is odd, its multiples reach all 256 byte values
    // in 256 steps, and the 2000 cells give 286 steps.
    frame[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>((i / 7) * 37);
  }
  return frame;
}

// The columns and rows say how much of the frame the terminal shows, while the frame's own row
// length stays kColumns. A failed ASSERT leaves this helper alone, and the calling test goes on.
void ExpectShows(const ModelTerminal& terminal, const Frame& frame, int columns, int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      std::size_t at = static_cast<std::size_t>(((row - 1) * kColumns + column - 1) * 2);
      const ModelTerminal::Cell& cell = terminal.At(column, row);
      std::uint8_t attribute = frame[at + 1];
      ASSERT_EQ(cell.glyph, Cp437ToUnicode(frame[at])) << column << "," << row;
      ASSERT_EQ(cell.foreground, kForegroundSgr[attribute & 15]) << column << "," << row;
      // Bits 4 to 6 pick the background, so 0x1F has colour 1, whose foreground code 34 becomes
      // 44. The top bit is masked off here because it is blink.
      ASSERT_EQ(cell.background, kForegroundSgr[(attribute >> 4) & 7] + 10) << column << "," << row;
      ASSERT_EQ(cell.blink, (attribute & 0x80) != 0) << column << "," << row;
    }
  }
}

TEST(TerminalRenderer, FirstFrameShowsEveryCellInPcColoursAndGlyphs) {
  Frame frame = Varied();
  const std::uint8_t box[] = {201, 205, 187, 186, 200, 188, 219, 194, 0};
  for (int i = 0; i < 9; ++i) SetCell(frame, 10 + i, 3, box[i], 0x1F);
  TerminalRenderer renderer;
  ModelTerminal terminal(kColumns, kRows);
  terminal.Feed(renderer.Render(frame.data(), 33, 12));

  ExpectShows(terminal, frame, kColumns, kRows);
  std::u32string glyphs;
  for (int i = 0; i < 9; ++i) glyphs += static_cast<char32_t>(terminal.At(10 + i, 3).glyph);
  // The last of the nine bytes is 0, which shows as a blank.
  EXPECT_EQ(glyphs, U"╔═╗║╚╝█┬ ");
  EXPECT_EQ(terminal.scrolls(), 0);
  EXPECT_EQ(terminal.column(), 33);
  EXPECT_EQ(terminal.row(), 12);
}

TEST(TerminalRenderer, LargerTerminalShowsTheScreenTopLeftWithBlackAround) {
  Frame frame = Varied();
  TerminalRenderer renderer;
  renderer.Resize(100, 30);
  ModelTerminal terminal(100, 30);
  terminal.Feed(renderer.Render(frame.data(), 80, 25));

  ExpectShows(terminal, frame, kColumns, kRows);
  for (int row = 1; row <= 30; ++row) {
    // Beside the screen the border starts at column 81; on rows 26 to 30, below it, at column 1.
    for (int column = row <= kRows ? kColumns + 1 : 1; column <= 100; ++column) {
      const ModelTerminal::Cell& cell = terminal.At(column, row);
      ASSERT_TRUE(cell.written && cell.glyph == ' ' && cell.background == 40) << column << "," << row;
    }
  }
  EXPECT_EQ(terminal.scrolls(), 0);
  EXPECT_EQ(terminal.column(), 80);
  EXPECT_EQ(terminal.row(), 25);
}

TEST(TerminalRenderer, SmallerTerminalShowsWhatFitsAndKeepsTheCursorOnIt) {
  Frame frame = Varied();
  TerminalRenderer renderer;
  renderer.Resize(60, 20);
  ModelTerminal terminal(60, 20);
  // The cursor at 70,22 lies off this terminal and is held to its last cell, 60,20.
  terminal.Feed(renderer.Render(frame.data(), 70, 22));
  ExpectShows(terminal, frame, 60, 20);
  EXPECT_EQ(terminal.scrolls(), 0);
  EXPECT_EQ(terminal.column(), 60);
  EXPECT_EQ(terminal.row(), 20);

  Frame changed = frame;
  // Column 70 and row 23 are both outside the 60 by 20 shown, and the held cursor has not moved
  // either, so not even a cursor move may be sent.
  SetCell(changed, 70, 5, 'x', 0x1F);
  SetCell(changed, 5, 23, 'x', 0x1F);
  terminal.ForgetWrites();
  EXPECT_EQ(renderer.Render(changed.data(), 70, 22), "");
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

  EXPECT_EQ(terminal.Written(), changed);
  ExpectShows(terminal, after, kColumns, kRows);
  // The runs are the five cells on row 3, then 80,10 and 1,11 and 40,17 and 80,25. The second and
  // third are neighbours in memory but still need a move each.
  EXPECT_EQ(terminal.moves(), 5 + 1) << "one move per run, and one to the cursor";
  EXPECT_EQ(terminal.scrolls(), 0);
  EXPECT_EQ(terminal.column(), 5);
  EXPECT_EQ(terminal.row(), 5);
}

TEST(TerminalRenderer, SetsColoursOnlyWhereTheAttributeChanges) {
  Frame before{};
  for (std::size_t i = 0; i < before.size(); i += 2) before[i + 1] = 0x07;
  TerminalRenderer renderer;
  ModelTerminal terminal(kColumns, kRows);
  terminal.Feed(renderer.Render(before.data(), 1, 1));
  EXPECT_EQ(terminal.attributeChanges(), 1) << "a screen in one attribute needs one";
  terminal.ForgetWrites();

  Frame after = before;
  // Ten cells in 0x1F and ten in 0x4E on each of two rows. Coming from 0x07, that takes one change
  // at each start of a colour, four in all, and none within a colour.
  for (int column = 10; column < 30; ++column) SetCell(after, column, 8, 'a', column < 20 ? 0x1F : 0x4E);
  for (int column = 10; column < 30; ++column) SetCell(after, column, 9, 'b', column < 20 ? 0x1F : 0x4E);
  terminal.Feed(renderer.Render(after.data(), 1, 1));
  EXPECT_EQ(terminal.attributeChanges(), 4) << "blue, red, then blue and red again on the next row";
  ExpectShows(terminal, after, kColumns, kRows);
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
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      renderer.Invalidate();
    } else {
      // The size is the one the renderer already has, and the call must still make it repaint.
      renderer.Resize(kColumns, kRows);
    }
    // A fresh terminal on each pass has no colours set, so the repaint must also send its
    // attributes again and not count on those sent earlier.
    ModelTerminal terminal(kColumns, kRows);
    terminal.Feed(renderer.Render(frame.data(), 1, 1));
    EXPECT_EQ(terminal.Written().size(), static_cast<std::size_t>(kColumns * kRows));
    ExpectShows(terminal, frame, kColumns, kRows);
  }
}

TEST(TerminalRenderer, AttributeChangesUseThePortableSgrForms) {
  struct Change {
    int from;
    std::uint8_t to;
    std::string expected;
  };
  // From -1, no earlier attribute is known and the full form is sent: reset, blink if set,
  // foreground, background. Otherwise only what differs goes out: 0x1F to 0x1E changes the
  // foreground alone and gives 93. Dropping blink, as in 0x87 to 0x07, takes the full form again.
  const Change changes[] = {
      {-1, 0x07, "\033[0;37;40m"},    {-1, 0x1F, "\033[0;97;44m"},   {-1, 0x4E, "\033[0;93;41m"},
      {-1, 0x06, "\033[0;33;40m"},    {-1, 0x8A, "\033[0;5;92;40m"}, {-1, 0x73, "\033[0;36;47m"},
      {-1, 0x58, "\033[0;90;45m"},    {0x1F, 0x1E, "\033[93m"},      {0x1F, 0x4F, "\033[41m"},
      {0x1F, 0x21, "\033[34;42m"},    {0x07, 0x87, "\033[5m"},       {0x87, 0x07, "\033[0;37;40m"},
      {0x87, 0x97, "\033[44m"},       {0x07, 0x07, ""},
  };
  for (const Change& change : changes) {
    std::string out;
    TerminalRenderer::AppendAttribute(out, change.from, change.to);
    EXPECT_EQ(out, change.expected) << change.from << " -> " << int(change.to);
  }
}

}  // namespace
