/*
 * Checks the text screen: attributes, cursor moves, writing, scrolling and the hand-over to the
 * device. The tests draw through the console's own calls and read cells back by column and row,
 * both counted from 1. An attribute byte holds the foreground in its low four bits, the background
 * in the next three and blink in the top one, and most expected values are built from that.
 * Drawing changes memory alone; the device sees it at a flush, which the last test checks by
 * counting presents.
 */
#include <csignal>

#include "support/scripted_console.h"

namespace {

using ConsoleScreen = ScriptedConsole;

TEST_F(ConsoleScreen, TextModeStartsInLightGreyOnBlack) {
  SetForeground(14);
  SetBackground(3);
  SetTextMode();
  EXPECT_EQ(CurrentAttribute(), 7);
}

TEST_F(ConsoleScreen, ForegroundTakesLowFourBitsAndBlinksAboveFifteen) {
  struct Case {
    int colour;
    std::uint8_t attribute;  // on background 2
  };
  // A foreground above 15 keeps its low four bits and sets blink: 20 is 4 with 0x80, which over
  // background 2 (0x20) gives 0xA4.
  const Case cases[] = {{0, 0x20}, {4, 0x24}, {15, 0x2F}, {16, 0xA0}, {20, 0xA4}, {31, 0xAF}};
  for (const Case& c : cases) {
    SetBackground(2);
    SetForeground(c.colour);
    EXPECT_EQ(CurrentAttribute(), c.attribute) << "foreground " << c.colour;
  }
  SetForeground(20);
  SetForeground(3);
  EXPECT_EQ(CurrentAttribute(), 0x23) << "a colour of 15 or less clears the blink bit";
}

TEST_F(ConsoleScreen, BackgroundTakesLowThreeBitsAndKeepsForegroundAndBlink) {
  SetForeground(20);
  // Background 15 is cut to 7 and 8 to 0, while foreground 4 and blink (0x84) stay: 0x84 with 0x70
  // is 0xF4, and with nothing is 0x84 again.
  SetBackground(15);
  EXPECT_EQ(CurrentAttribute(), 0xF4);
  SetBackground(8);
  EXPECT_EQ(CurrentAttribute(), 0x84);
}

TEST_F(ConsoleScreen, ClearFillsEveryCellWithBlanksInTheAttributeAndHomesTheCursor) {
  FillScreen('x', 0x11);
  MoveCursor(40, 12);
  SetForeground(15);
  SetBackground(2);
  ClearScreen();
  for (int r = 1; r <= ScreenRows; ++r) {
    for (int c = 1; c <= ScreenColumns; ++c) {
      ASSERT_EQ(CharAt(c, r), ' ');
      ASSERT_EQ(AttrAt(c, r), 0x2F);
    }
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  // The first byte past slot 0 is still zero, so the clear did not run over its end.
  EXPECT_EQ(ScreenMemory[SlotSize], 0) << "clearing stays in slot 0";
}

TEST_F(ConsoleScreen, CursorMoveOutOfRangeLeavesTheCursor) {
  MoveCursor(80, 25);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
  const int outside[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}, {1, 26}};
  for (const auto& p : outside) {
    // Put back to 10,5 before each try, so a bad move that did change the cursor cannot hide
    // behind the one before it.
    MoveCursor(10, 5);
    MoveCursor(p[0], p[1]);
    EXPECT_EQ(CursorColumn(), 10) << p[0] << "," << p[1];
    EXPECT_EQ(CursorRow(), 5) << p[0] << "," << p[1];
  }
}

TEST_F(ConsoleScreen, WriteUsesTheCurrentAttributeAndWrapsAfterColumn80) {
  SetForeground(14);
  SetBackground(1);
  MoveCursor(79, 3);
  WriteText("ABC");
  EXPECT_EQ(CharAt(79, 3), 'A');
  EXPECT_EQ(CharAt(80, 3), 'B');
  EXPECT_EQ(CharAt(1, 4), 'C');
  EXPECT_EQ(AttrAt(80, 3), 0x1E);
  EXPECT_EQ(AttrAt(1, 4), 0x1E);
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(ConsoleScreen, BoxDrawingAndControlRangeBytesShowAsGlyphs) {
  // The bytes 0 and 1 must land in cells like the rest, with none ending the run or being taken as
  // a command.
  const std::uint8_t bytes[] = {201, 205, 219, 1, 0, 255};
  MoveCursor(1, 1);
  WriteBytes(bytes, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CharAt(1 + i, 1), bytes[i]);
}

TEST_F(ConsoleScreen, WritingTheLastCellScrollsAtOnce) {
  // Marks the rows a to y in column 1, so that one scroll shows as b on row 1 and y on row 24.
  for (int r = 1; r <= ScreenRows; ++r) {
    MoveCursor(1, r);
    WriteChar(static_cast<std::uint8_t>('a' + r - 1));
  }
  MoveCursor(79, 25);
  WriteChar('Y');
  EXPECT_EQ(CharAt(1, 1), 'a') << "column 79 does not scroll";
  // Changed between the two writes, so that the new bottom row shows which attribute it took:
  // background 4 under the starting foreground 7 is 0x47.
  SetBackground(4);
  WriteChar('Z');
  EXPECT_EQ(CharAt(1, 1), 'b');
  EXPECT_EQ(CharAt(1, 24), 'y');
  EXPECT_EQ(CharAt(79, 24), 'Y');
  EXPECT_EQ(CharAt(80, 24), 'Z');
  for (int c = 1; c <= ScreenColumns; ++c) {
    ASSERT_EQ(CharAt(c, 25), ' ');
    ASSERT_EQ(AttrAt(c, 25), 0x47) << "the new bottom row takes the current attribute";
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleScreen, BackspaceCarriageReturnAndLineFeedMoveWithoutErasing) {
  MoveCursor(5, 2);
  // A goes to column 5 and B to 6. The backspace steps from 7 back to 6, where C replaces B, and
  // the cursor ends at 7.
  WriteText("AB\bC");
  EXPECT_EQ(RowText(2, 5, 7), "AC ");
  EXPECT_EQ(CursorColumn(), 7);

  MoveCursor(1, 3);
  WriteText("\bX");
  EXPECT_EQ(CharAt(1, 3), 'X') << "backspace stops at column 1";

  MoveCursor(5, 4);
  WriteText("AB\rC");
  EXPECT_EQ(CharAt(1, 4), 'C');
  EXPECT_EQ(RowText(4, 5, 6), "AB");

  MoveCursor(5, 5);
  WriteText("A\nB");
  EXPECT_EQ(CharAt(5, 5), 'A');
  EXPECT_EQ(CharAt(6, 6), 'B') << "line feed keeps the column";
}

TEST_F(ConsoleScreen, LineFeedAndLineEndScrollOnTheBottomRow) {
  MoveCursor(1, 1);
  WriteChar('t');
  MoveCursor(7, 25);
  WriteChar('\n');
  EXPECT_EQ(CharAt(1, 1), ' ') << "scrolled";
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 25);

  MoveCursor(1, 2);
  WriteChar('u');
  MoveCursor(30, 25);
  WriteLineEnd();
  EXPECT_EQ(CharAt(1, 1), 'u');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleScreen, StandardOutputKeepsTheColoursOfTheCellsItIsWrittenOverAndTakesNoBreak) {
  FillScreen(' ', 0x2F);
  // Two cells in another colour, and a console attribute unlike both.
  for (int c = 76; c <= 77; ++c) ScreenMemory[CellOffset(c, 24) + 1] = 0x1F;
  // The console's attribute becomes 0x04, which is on none of the cells, so a cell that took it
  // would show.
  SetForeground(4);
  SetBackground(0);
  const int presents = device.Presents();
  // An ordinary write would take this break and end the program. It is cleared after the call so
  // that later console calls do not take it.
  PendingBreak = SIGINT;
  MoveCursor(76, 24);
  const char text[] = "abcdefgh\r\n";
  // The length leaves out the closing zero. The letters a to e fill columns 76 to 80 of row 24, f
  // to h go to row 25, and the line feed there scrolls both up by one, which is why the checks
  // look at rows 23 and 24.
  WriteStandardOutput(reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1);
  PendingBreak = 0;
  // Wrapped after column 80, then scrolled by the line feed on row 25.
  EXPECT_EQ(RowText(23, 76, 80), "abcde");
  EXPECT_EQ(RowText(24, 1, 3), "fgh");
  for (int c = 76; c <= 80; ++c) EXPECT_EQ(AttrAt(c, 23), c <= 77 ? 0x1F : 0x2F) << c;
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(AttrAt(c, 24), 0x2F) << c;
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(AttrAt(1, 25), 0x2F) << "the new row in the colours under the cursor";
  EXPECT_EQ(CurrentAttribute(), 0x04) << "the console's own attribute is not used";
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(device.Presents(), presents) << "shown with the next flush, like any write";
}

TEST_F(ConsoleScreen, LineEndGoesToTheNextRowsStart) {
  MoveCursor(30, 7);
  WriteLineEnd();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 8);
}

TEST_F(ConsoleScreen, BellRingsTheDeviceAndWritesNothing) {
  MoveCursor(10, 10);
  WriteText("\a");
  EXPECT_EQ(device.Bells(), 1);
  EXPECT_EQ(CharAt(10, 10), ' ');
  EXPECT_EQ(CursorColumn(), 10);
}

TEST_F(ConsoleScreen, DrawingReachesTheDeviceOnlyWhenFlushed) {
  int before = device.Presents();
  MoveCursor(3, 4);
  WriteText("hello");
  SetForeground(4);
  // Clearing homes the cursor, so the x goes to 1,1 and the device is later shown the cursor at
  // 2,1. None of these steps may present by itself.
  ClearScreen();
  WriteText("x");
  EXPECT_EQ(device.Presents(), before);
  FlushScreen();
  EXPECT_EQ(device.Presents(), before + 1);
  EXPECT_EQ(CharIn(device.Presented(), 1, 1), 'x');
  EXPECT_EQ(device.PresentedColumn(), 2);
  EXPECT_EQ(device.PresentedRow(), 1);
}

}  // namespace
