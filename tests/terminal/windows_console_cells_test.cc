// The Windows console's cells where it has no virtual-terminal sequences:
// what each PC cell becomes, the one rectangle a frame writes, and the
// colour table the console gets for the run.

#include "terminal/windows_console_cells.h"

#include <gtest/gtest.h>

#include <array>

#include "terminal/cp437.h"

namespace {

using Frame = std::array<std::uint8_t, SlotSize>;

// The console's attribute bits (wincon.h), written out.
constexpr std::uint16_t kForegroundBlue = 0x01;
constexpr std::uint16_t kForegroundIntensity = 0x08;
constexpr std::uint16_t kBackgroundGreen = 0x20;
constexpr std::uint16_t kBackgroundRed = 0x40;
constexpr std::uint16_t kBackgroundBlue = 0x10;
constexpr std::uint16_t kBackgroundIntensity = 0x80;
// All four foreground bits: intensity, 0x08, with blue, green and red, 0x07. The background bits
// are the same four shifted left by four, so blue's 0x01 becomes 0x10.
constexpr std::uint16_t kWhite = 0x0F;

// A full block shows nothing but its foreground, so it is expected as a space with that colour in
// both halves of the attribute: light blue, 9, gives 0x99, and black on light grey gives 0. Blink
// sits in the bit the console reads as a bright background, so blue on red with blink, 0xC1, must
// come out as 0x41.
TEST(WindowsConsoleCells, EachPcCellBecomesTheConsolesOwn) {
  const struct {
    const char* what;
    std::uint8_t character;
    std::uint8_t attribute;
    std::uint16_t unicode;
    std::uint16_t attributes;
  } cases[] = {
      {"white on green", 'Q', AttributeOf(Colour::White, Colour::Green), u'Q', kWhite | kBackgroundGreen},
      {"a frame corner", 201, AttributeOf(Colour::White, Colour::LightGrey), u'\u2554',
       kWhite | kBackgroundRed | kBackgroundGreen | kBackgroundBlue},
      {"blink dropped, not a bright background", 'x', AttributeOf(Colour::Blue, Colour::Red) | BlinkBit, u'x',
       kForegroundBlue | kBackgroundRed},
      {"the title bar's tee", 194, AttributeOf(Colour::White, Colour::Red), u'\u252C', kWhite | kBackgroundRed},
      {"a black shadow block", Cp437FullBlock, AttributeOf(Colour::Black, Colour::LightGrey), u' ', 0},
      {"a white block: bright on bright", Cp437FullBlock, AttributeOf(Colour::White, Colour::Black), u' ',
       kWhite | kBackgroundRed | kBackgroundGreen | kBackgroundBlue | kBackgroundIntensity},
      {"a light blue block", Cp437FullBlock, AttributeOf(Colour::LightBlue, Colour::Black), u' ',
       kForegroundBlue | kForegroundIntensity | kBackgroundBlue | kBackgroundIntensity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ConsoleCell cell = ConsoleCellOf(c.character, c.attribute);
    EXPECT_EQ(cell.character, c.unicode);
    EXPECT_EQ(cell.attributes, c.attributes);
  }
}

TEST(WindowsConsoleCells, AFrameIsOneRectangleOverItsChangedRunsWithTheCellsAroundThemKept) {
  ConsoleCells cells;
  Frame frame{};
  // A cell is two bytes, the character and then its attribute.
  for (int at = 0; at < SlotSize; at += 2) {
    frame[static_cast<std::size_t>(at)] = ' ';
    frame[static_cast<std::size_t>(at + 1)] = AttributeOf(Colour::White, Colour::Green);
  }
  ScreenDiff diff;
  std::array<ChangedRun, ScreenDiff::kMaxRuns> runs{};
  // With no earlier frame to compare, the first take reports the whole screen. The later steps
  // lean on it: the next take compares with this frame, and the cells keep its contents.
  int count = diff.Take(frame.data(), ScreenColumns, ScreenRows, runs.data());
  CellRectangle all = cells.Apply(frame.data(), runs.data(), count);
  EXPECT_EQ(all.left, 0);
  EXPECT_EQ(all.top, 0);
  EXPECT_EQ(all.right, ScreenColumns - 1);
  EXPECT_EQ(all.bottom, ScreenRows - 1);

  // The notice's title on row 10 and its item on row 11 come in one write.
  frame[CellOffset(30, 10)] = 'P';
  frame[CellOffset(22, 11)] = 'Q';
  count = diff.Take(frame.data(), ScreenColumns, ScreenRows, runs.data());
  ASSERT_EQ(count, 2);
  // CellOffset counts from 1, the rectangle from 0 with its far edges included: columns 22 and 30
  // become 21 and 29, rows 10 and 11 become 9 and 10.
  const CellRectangle changed = cells.Apply(frame.data(), runs.data(), count);
  EXPECT_EQ(changed.left, 21);
  EXPECT_EQ(changed.top, 9);
  EXPECT_EQ(changed.right, 29);
  EXPECT_EQ(changed.bottom, 10);
  const ConsoleCell* at = cells.Cells();
  EXPECT_EQ(at[9 * ScreenColumns + 29].character, u'P');
  EXPECT_EQ(at[10 * ScreenColumns + 21].character, u'Q');
  // This corner of the rectangle lies in neither run, yet it is part of the write, so it must
  // still hold the first frame's space and colours.
  EXPECT_EQ(at[9 * ScreenColumns + 21].character, u' ');
  EXPECT_EQ(at[9 * ScreenColumns + 21].attributes, kWhite | kBackgroundGreen);

  EXPECT_TRUE(cells.Apply(frame.data(), runs.data(), 0).Empty());
}

TEST(WindowsConsoleCells, TheColourTableIsThePcsPaletteInColorrefOrder) {
  // A COLORREF is 0x00BBGGRR, so entry 1, blue, reads 0xAA0000. Entry 6 has red AA and green 55,
  // which makes it brown.
  const std::array<std::uint32_t, 16> expected = {
      0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
      0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
  };
  EXPECT_EQ(PcColourTable(), expected);
}

}  // namespace
