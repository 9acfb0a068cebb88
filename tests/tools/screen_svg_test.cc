// The screenshot renderer: the PC's colour numbers (blue 1, red 4, not the
// ANSI order), the blink bit, and the frame glyphs drawn as shapes.

#include "screen_svg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_layout.h"

namespace {

using Slot = std::array<std::uint8_t, 4000>;

Slot Blank(std::uint8_t attribute) {
  Slot slot;
  // The array starts uninitialised; steps of two through its 4000 bytes set all 80 by 25 cells.
  for (std::size_t i = 0; i < slot.size(); i += 2) {
    slot[i] = ' ';
    slot[i + 1] = attribute;
  }
  return slot;
}

void Put(Slot* slot, int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  const std::size_t at = CellOffset(column, row);
  (*slot)[at] = ch;
  (*slot)[at + 1] = attribute;
}

TEST(ScreenSvg, DrawsCellsInPcColoursWithBlinkAndShapes) {
  struct Case {
    const char* what;
    std::uint8_t ch;
    std::uint8_t attribute;
    const char* wanted;  // a piece the picture must hold
  };
  // The low four bits are the foreground, the next three the background, the top one blink: 0x41
  // is blue (1) on red (4), and 0x9F is white (15) on blue (1), blinking.
  const Case cases[] = {
      {"foreground blue, background red", 'A', 0x41, "fill=\"#0000AA\">A</text>"},
      {"background red as a rectangle", 'A', 0x41, "width=\"10\" height=\"20\" fill=\"#AA0000\""},
      {"bright yellow on cyan", 'B', 0x3E, "fill=\"#FFFF55\">B</text>"},
      {"the blink bit blinks", 'C', 0x9F, "class=\"blink\""},
      {"a full block is a filled cell", 219, 0x20, "<rect x=\"40\" y=\"40\" width=\"10\" height=\"20\" fill=\"#000000\"/>"},
      {"a double frame line is two lines", 205, 0x7F, "points=\"40,47.5 50,47.5\""},
      {"markup characters are escaped", '<', 0x07, "&lt;"},
      {"code page 437 glyphs come out in Unicode", 3, 0x07, "\u2665"},
  };
  for (const Case& c : cases) {
    Slot slot = Blank(0x22);
    // Cells are 10 wide and 20 high, so column 5, row 3 starts at x = 4 * 10 = 40 and y = 2 * 20 =
    // 40, the numbers in the wanted pieces.
    Put(&slot, 5, 3, c.ch, c.attribute);
    const std::string svg = ScreenToSvg(slot.data(), "test");
    EXPECT_NE(svg.find(c.wanted), std::string::npos) << c.what << "\n" << svg.substr(0, 4000);
  }
}

TEST(ScreenSvg, BlankScreenHasNoTextAndOneRectanglePerRow) {
  const Slot slot = Blank(0x2F);
  const std::string svg = ScreenToSvg(slot.data(), "green");
  EXPECT_EQ(svg.find("<text"), std::string::npos);
  std::size_t rects = 0;
  for (std::size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) ++rects;
  // Neighbouring cells with the same background must merge: 80 equal cells make one rectangle, and
  // no further one may lie behind the rows.
  EXPECT_EQ(rects, 25u);
}

}  // namespace
