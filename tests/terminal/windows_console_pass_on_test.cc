// The renderer's frame in pieces for wine's console in a Unix terminal:
// each piece fits in a line of the console, no sequence is cut, and each
// piece places the cursor itself, so the terminal shows the frame whatever
// the console does with the cursor between pieces.

#include "terminal/windows_console_pass_on.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/pc_colours.h"
#include "console/screen_layout.h"
#include "terminal/cp437.h"
#include "terminal/windows_console_sequences.h"

namespace {

std::vector<std::u16string> PiecesOf(std::u16string_view units, std::size_t width) {
  PassOnPieces pieces;
  std::vector<std::u16string> out;
  const std::size_t count = pieces.Split(units, width);
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(pieces.Piece(i));
  return out;
}

TEST(WindowsConsolePassOn, PiecesFitTheLineKeepSequencesWholeAndPlaceTheCursorThemselves) {
  const struct {
    const char* what;
    std::u16string units;
    std::size_t width;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {"a frame that fits is one piece", u"\033[3;5H\033[0;42mab", 20, {u"\033[3;5H\033[0;42mab"}},
      {"a run of glyphs goes on where the last piece left the cursor",
       u"\033[3;5Haaaaaaaaaa",
       12,
       {u"\033[3;5Haaaaaa", u"\033[3;11Haaaa"}},
      {"a colour opens the next piece whole, after the cursor",
       u"\033[1;1Hab\033[48;2;0;170;0mc",
       22,
       {u"\033[1;1Hab", u"\033[1;3H\033[48;2;0;170;0mc"}},
      {"a piece that starts with a cursor position gets no other",
       u"\033[1;1Habcdef\033[2;7Hgh",
       12,
       {u"\033[1;1Habcdef", u"\033[2;7Hgh"}},
      {"a cursor home counts as row 1, column 1",
       u"\033[Habcdefgh",
       8,
       {u"\033[Habcde", u"\033[1;6Hfg", u"\033[1;8Hh"}},
      {"a glyph of two units is never cut",
       u"\033[1;1Hab\U0001F600",
       9,
       {u"\033[1;1Hab", u"\033[1;3H\U0001F600"}},
      {"nothing to write, no piece", u"", 20, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PiecesOf(c.units, c.width), c.pieces) << c.what;
  }
}

// A terminal as far as the pieces move its cursor: positions and glyphs,
// colours left out, since the pieces keep their order.
class CursorGrid {
 public:
  void Write(std::u16string_view units) {
    for (std::size_t at = 0; at < units.size();) {
      if (units[at] == u'\033') {
        std::size_t end = at + 2;
        while (end < units.size() && (units[end] < 0x40 || units[end] > 0x7E)) ++end;
        const std::u16string_view sequence = units.substr(at, end + 1 - at);
        if (sequence.back() == u'H') Place(sequence);
        at = end + 1;
      } else {
        if (row_ >= 1 && row_ <= ScreenRows && column_ >= 1 && column_ <= ScreenColumns) {
          cells_[static_cast<std::size_t>((row_ - 1) * ScreenColumns + column_ - 1)] = units[at];
        }
        ++column_;
        ++at;
      }
    }
  }
  // Where wine's console leaves the cursor between two writes.
  void MoveAnywhere(int column, int row) {
    column_ = column;
    row_ = row;
  }
  const std::array<char16_t, ScreenColumns * ScreenRows>& Cells() const { return cells_; }

 private:
  void Place(std::u16string_view sequence) {
    int numbers[2] = {1, 1};
    int which = 0;
    int value = 0;
    for (std::size_t i = 2; i + 1 < sequence.size(); ++i) {
      if (sequence[i] == u';') {
        numbers[which++] = value;
        value = 0;
      } else {
        value = value * 10 + (sequence[i] - u'0');
      }
    }
    if (value != 0) numbers[which] = value;
    row_ = numbers[0];
    column_ = numbers[1];
  }

  std::array<char16_t, ScreenColumns * ScreenRows> cells_{};
  int column_ = 1;
  int row_ = 1;
};

TEST(WindowsConsolePassOn, TheQuestionInPiecesDrawsWhatItsFrameDrawsWhereverTheConsoleLeavesTheCursor) {
  std::array<std::uint8_t, SlotSize> frame{};
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      frame[CellOffset(column, row)] = static_cast<std::uint8_t>('A' + (column + row) % 26);
      // A colour change at every other cell: the longest sequences there are.
      frame[CellOffset(column, row) + 1] =
          column % 2 == 0 ? AttributeOf(Colour::White, Colour::Green) : AttributeOf(Colour::Yellow, Colour::Blue);
    }
  }
  frame[CellOffset(15, 10)] = 201;
  ConsoleSequences sequences;
  sequences.Resize(ScreenColumns, ScreenRows);
  const std::u16string units(sequences.Render(frame.data(), 33, 12));
  CursorGrid whole;
  whole.Write(units);

  const std::size_t width = ScreenColumns - PassOnColumn - 1;
  PassOnPieces pieces;
  const std::size_t count = pieces.Split(units, width);
  ASSERT_GT(count, 1U);
  CursorGrid passedOn;
  std::u16string joined;
  for (std::size_t i = 0; i < count; ++i) {
    const std::u16string_view piece = pieces.Piece(i);
    EXPECT_LE(piece.size(), width) << "piece " << i;
    passedOn.MoveAnywhere(static_cast<int>(i % ScreenColumns) + 1, static_cast<int>(i % 3) + 1);
    passedOn.Write(piece);
    joined += piece;
  }
  EXPECT_EQ(passedOn.Cells(), whole.Cells());
  // Every colour the frame sets, set as whole in a piece.
  EXPECT_NE(joined.find(u"48;2;0;170;0m"), std::u16string::npos);
  EXPECT_NE(joined.find(u"48;2;0;0;170m"), std::u16string::npos);
}

TEST(WindowsConsolePassOn, ThePiecesLineIsNeverTheCursorsRowOrTheOneAboveIt) {
  for (int cursorRow = 0; cursorRow < ScreenRows; ++cursorRow) {
    const int row = PassOnRow(cursorRow);
    EXPECT_NE(row, cursorRow);
    EXPECT_NE(row + 1, cursorRow);
  }
}

}  // namespace
