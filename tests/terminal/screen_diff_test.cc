// The screen diff both devices draw from, the full block's rule and the
// cleared-black test.

#include "terminal/screen_diff.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// Found by the vector's comparison, beside the type.
bool operator==(const ChangedRun& a, const ChangedRun& b) { return a.row == b.row && a.from == b.from && a.to == b.to; }

namespace {

using Frame = std::array<std::uint8_t, SlotSize>;

// Gives a frame whose cells are all alike. A cell is two bytes, the character first and its
// attribute after it, so the loop steps by two.
Frame Filled(std::uint8_t character, std::uint8_t attribute) {
  Frame frame{};
  for (int at = 0; at < SlotSize; at += 2) {
    frame[static_cast<std::size_t>(at)] = character;
    frame[static_cast<std::size_t>(at + 1)] = attribute;
  }
  return frame;
}

// Columns and rows count from 1, as in the runs: the top left cell is 1, 1.
void SetCell(Frame& frame, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  frame[CellOffset(column, row)] = character;
  frame[CellOffset(column, row) + 1] = attribute;
}

// Runs one frame through the diff and returns just the runs it reported. The diff writes through a
// bare pointer, so the vector first gets room for kMaxRuns and is then cut to the returned count.
std::vector<ChangedRun> Take(ScreenDiff& diff, const Frame& frame, int columns = ScreenColumns,
                             int rows = ScreenRows) {
  std::vector<ChangedRun> runs(ScreenDiff::kMaxRuns);
  runs.resize(static_cast<std::size_t>(diff.Take(frame.data(), columns, rows, runs.data())));
  return runs;
}

TEST(ScreenDiff, UntilSomethingIsShownEveryVisibleRowIsOneRun) {
  ScreenDiff diff;
  const Frame frame = Filled(' ', 0x20);
  const std::vector<ChangedRun> runs = Take(diff, frame, 60, 10);
  ASSERT_EQ(runs.size(), 10u);
  // The inner parentheses keep the macro from splitting its argument at the commas in the braces.
  for (int row = 1; row <= 10; ++row) EXPECT_TRUE(runs[static_cast<std::size_t>(row - 1)] == (ChangedRun{row, 1, 60}));
  // The first call took the frame as shown, so the same frame again has no changes. After Forget
  // there is nothing to compare with, and whole rows come back.
  EXPECT_TRUE(Take(diff, frame, 60, 10).empty());
  diff.Forget();
  EXPECT_EQ(Take(diff, frame).size(), static_cast<std::size_t>(ScreenRows));
}

TEST(ScreenDiff, ReportsTheChangedCellsAsRunsPerRowAndTakesThemAsShown) {
  const struct {
    const char* what;
    std::vector<std::array<int, 2>> cells;  // column, row
    // Each run is row, first column, last column, both ends included: cells 3, 4 and 5 of row 2
    // make {2, 3, 5}.
    std::vector<ChangedRun> runs;
  } cases[] = {
      {"nothing", {}, {}},
      {"one cell", {{40, 12}}, {{12, 40, 40}}},
      {"neighbours join", {{3, 2}, {4, 2}, {5, 2}}, {{2, 3, 5}}},
      {"a gap splits", {{3, 2}, {5, 2}}, {{2, 3, 3}, {2, 5, 5}}},
      {"both ends of a row", {{1, 25}, {80, 25}}, {{25, 1, 1}, {25, 80, 80}}},
      {"rows in order", {{10, 9}, {2, 3}}, {{3, 2, 2}, {9, 10, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenDiff diff;
    Frame frame = Filled(' ', 0x20);
    // Sets the frame to compare with. Its whole-row runs are ignored; without this call the next
    // one would report every row, not the changed cells.
    Take(diff, frame);
    for (const auto& cell : c.cells) SetCell(frame, cell[0], cell[1], 'x', 0x20);
    const std::vector<ChangedRun> runs = Take(diff, frame);
    EXPECT_TRUE(runs == c.runs);
    EXPECT_TRUE(Take(diff, frame).empty());
  }
}

TEST(ScreenDiff, AChangeOfColourAloneIsAChangeAndCellsOutsideTheShownPartAreNot) {
  ScreenDiff diff;
  Frame frame = Filled(' ', 0x20);
  Take(diff, frame, 40, 20);
  // The character stays a space and only the attribute differs. The next two cells lie one column
  // right of the 40 shown and one row below the 20 shown.
  SetCell(frame, 7, 7, ' ', 0x40);
  SetCell(frame, 41, 7, 'x', 0x20);
  SetCell(frame, 7, 21, 'x', 0x20);
  EXPECT_TRUE(Take(diff, frame, 40, 20) == (std::vector<ChangedRun>{{7, 7, 7}}));
}

TEST(ScreenDiff, TheWorstFrameFitsInTheRoomGiven) {
  ScreenDiff diff;
  Frame chequered = Filled(' ', 0x20);
  Take(diff, chequered);
  // Changing every second cell leaves no neighbours to join, so each changed cell is a run of its
  // own: 40 in a row of 80. Equality with kMaxRuns shows that the room is enough and no larger
  // than needed.
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; column += 2) SetCell(chequered, column, row, 'x', 0x20);
  }
  EXPECT_EQ(Take(diff, chequered).size(), static_cast<std::size_t>(ScreenDiff::kMaxRuns));
}

TEST(ScreenDiff, AcceptedFramesAreShownWithoutAReport) {
  ScreenDiff diff;
  const Frame frame = Filled(' ', 0x07);
  // Stands in for a first Take: a fresh diff would otherwise report every row of this frame.
  diff.Accept(frame.data());
  EXPECT_TRUE(diff.Known());
  EXPECT_TRUE(Take(diff, frame).empty());
}

TEST(FullBlock, ShowsAsABlankOnItsForegroundColour) {
  EXPECT_TRUE(ShowsAsBlank(Cp437FullBlock));
  EXPECT_FALSE(ShowsAsBlank(' '));
  EXPECT_FALSE(ShowsAsBlank(178));  // the dark shade is a glyph
  EXPECT_EQ(BlockColour(AttributeOf(Colour::Black, Colour::LightGrey)), Colour::Black);
  // The blink bit must not leak into the colour taken from the attribute.
  EXPECT_EQ(BlockColour(AttributeOf(Colour::White, Colour::Blue) | BlinkBit), Colour::White);
}

TEST(ClearedBlack, HoldsForBlanksOnBlackWhateverTheirForeground) {
  const struct {
    const char* what;
    Frame frame;
    bool cleared;
  } cases[] = {
      {"blanks, white on black", Filled(' ', AttributeOf(Colour::White, Colour::Black)), true},
      {"blanks, grey on black", Filled(' ', AttributeOf(Colour::LightGrey, Colour::Black)), true},
      {"blanks on green", Filled(' ', AttributeOf(Colour::White, Colour::Green)), false},
      {"blinking blanks", Filled(' ', BlinkBit), false},
      {"blocks", Filled(Cp437FullBlock, 0), false},
  };
  // Both the character and the attribute count: blocks with attribute 0 fail for their character,
  // blinking blanks for their attribute.
  for (const auto& c : cases) EXPECT_EQ(ClearedBlack(c.frame.data()), c.cleared) << c.what;
  Frame oneLetter = Filled(' ', 0x0F);
  // The letter sits in the last cell, so a check that stopped early would miss it.
  SetCell(oneLetter, 80, 25, 'C', 0x0F);
  EXPECT_FALSE(ClearedBlack(oneLetter.data()));
}

}  // namespace
