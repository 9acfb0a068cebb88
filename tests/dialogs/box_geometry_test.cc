/*
 * Draws boxes on a scripted console and compares screen memory, cell by cell, with columns and
 * attributes written out by hand. A case runs through AskYesNo, or fills ItemTable and calls
 * ShowBox; the checks then walk from the top edge down to the bottom shadow and look at cells just
 * outside for the fixture's background. The single tests at the end cover width, plain box colour,
 * presenting and the keyboard status. ItemTable and ScreenMemory are shared with the dialogs, so
 * the fixture resets both before a test.
 */
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/dialog_fixture.h"

namespace {

// One box as it must stand on the screen, every number spelled out.
struct BoxCase {
  const char* name;
  bool askYesNo;  // drawn through AskYesNo (items then come from it)
  std::string title;
  std::vector<std::string> items;
  // x and y are the top left corner of the frame. The test also reads column x - 1 and row y - 1,
  // so both must be at least 2, with room left for column shadowRight + 1 and row y + count + 3.
  // AskYesNo is given neither mode nor colour; mode then only tells the test to expect a bar.
  int x, y, mode, colour;
  int frameRight;    // last column of the frame
  int titleColumn;   // column of the blank before the title
  int shadowRight;   // last column of the right and the bottom shadow
  std::uint8_t frameAttr, textAttr, shadowAttr;
};

// Failures and test lists name the case.
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

std::string Padded(int left, const std::string& word, int right) {
  return std::string(left, ' ') + word + std::string(right, ' ');
}

// With W the longest item, frameRight is x + W + 3: 20 + 16 + 3 = 39 for the progress notice. A
// longer title widens the box: 19 characters give W = 23, and 5 + 23 + 3 = 31. titleColumn is x +
// 1 plus half the spare width, rounded up: "Odd" leaves 8 - 3 = 5, half is 3, so 40 + 1 + 3 = 44.
const BoxCase Cases[] = {
    {"question", true, "Are you sure you want to uninstall QZ ?",
     {Padded(21, "Yes", 21), Padded(21, "No", 21)}, 15, 10, MenuBox, Colour::White,
     63, 19, 65, WhiteOnGrey, BlackOnGrey, BlackOnGrey},
    {"progress notice", false, "Please wait...", {"Uninstalling ..."}, 20, 10, PlainBox, Colour::Blue,
     39, 22, 41, WhiteOnBlue, WhiteOnBlue, BlackOnBlue},
    {"completion notice", false, "Complete :", {"QZ had been uninstalled."}, 20, 10, PlainBox, Colour::Red,
     47, 28, 49, WhiteOnRed, WhiteOnRed, BlackOnRed},
    {"title longer than every item", false, "A much longer title", {"abc", "de"}, 5, 3, PlainBox, Colour::Green,
     31, 8, 33, WhiteOnGreen, WhiteOnGreen, BlackOnGreen},
    {"odd spare width rounds the title right", false, "Odd", {"abcdefgh"}, 40, 3, PlainBox, Colour::Blue,
     51, 44, 53, WhiteOnBlue, WhiteOnBlue, BlackOnBlue},
    {"title as long as the longest item", false, "Twelve chars", {"twelve chars", "short"}, 30,
     15, MenuBox, Colour::Black, 45, 31, 47, WhiteOnGrey, BlackOnGrey, BlackOnGrey},
};

class BoxGeometry : public DialogTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxGeometry, FrameTitleItemsAndShadowsStandWhereTheyMust) {
  const BoxCase& c = GetParam();
  const int count = static_cast<int>(c.items.size());
  int result;
  if (c.askYesNo) {
    device.Type(Key::Esc, 1);
    result = AskYesNo(c.title.c_str(), c.x, c.y, NoGrow);
  } else {
    for (int i = 1; i <= count; ++i) ItemTable[i] = c.items[i - 1].c_str();
    device.Type(Key::Esc, 1);
    result = ShowBox(c.title.c_str(), count, c.x, c.y, c.mode, c.colour, NoWait, NoGrow);
  }
  EXPECT_EQ(result, 0);
  // For AskYesNo this checks the items it wrote into the table itself; for ShowBox, that the
  // caller's items are still there.
  for (int i = 1; i <= count; ++i) EXPECT_EQ(ItemTable[i].View(), c.items[i - 1]) << "item " << i;

  const int top = c.y, bottom = c.y + count + 1;
  auto expectCell = [](int col, int row, std::uint8_t ch, std::uint8_t attr) {
    EXPECT_EQ(CharAt(col, row), ch) << "char at " << col << "," << row;
    EXPECT_EQ(AttrAt(col, row), attr) << "attribute at " << col << "," << row;
  };

  // Top edge with the title set into it; no shadow beside it.
  const int titleEnd = c.titleColumn + static_cast<int>(c.title.size()) + 1;
  expectCell(c.x, top, 201, c.frameAttr);
  expectCell(c.frameRight, top, 187, c.frameAttr);
  // The title and its two blanks replace part of the edge. For the question they run from 19 to 19
  // + 39 + 1 = 59, leaving three edge characters on either side.
  for (int col = c.x + 1; col < c.frameRight; ++col) {
    std::uint8_t ch = 205;
    if (col == c.titleColumn || col == titleEnd) ch = ' ';
    if (col > c.titleColumn && col < titleEnd) ch = static_cast<std::uint8_t>(c.title[col - c.titleColumn - 1]);
    expectCell(col, top, ch, c.frameAttr);
  }
  EXPECT_TRUE(Untouched(c.frameRight + 1, top));
  EXPECT_TRUE(Untouched(c.x - 1, top));
  EXPECT_TRUE(Untouched(c.x, top - 1));

  // Item rows: border, a blank, the item, blanks to the border, shadow.
  for (int i = 1; i <= count; ++i) {
    const int row = c.y + i;
    const bool bar = c.mode == MenuBox && i == 1;
    const std::string text = " " + c.items[i - 1];
    expectCell(c.x, row, 186, c.frameAttr);
    for (int col = c.x + 1; col < c.frameRight; ++col) {
      int at = col - c.x - 1;
      std::uint8_t ch = at < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[at]) : ' ';
      expectCell(col, row, ch, bar ? WhiteOnBlack : c.textAttr);
    }
    expectCell(c.frameRight, row, 186, c.frameAttr);
    expectCell(c.frameRight + 1, row, 219, c.shadowAttr);
    expectCell(c.shadowRight, row, 219, c.shadowAttr);
    EXPECT_TRUE(Untouched(c.shadowRight + 1, row));
  }

  // Bottom edge, its shadow, and the bottom shadow one row below.
  expectCell(c.x, bottom, 200, c.frameAttr);
  for (int col = c.x + 1; col < c.frameRight; ++col) expectCell(col, bottom, 205, c.frameAttr);
  expectCell(c.frameRight, bottom, 188, c.frameAttr);
  expectCell(c.frameRight + 1, bottom, 219, c.shadowAttr);
  expectCell(c.shadowRight, bottom, 219, c.shadowAttr);
  // The bottom shadow starts two columns right of the frame's left edge, so this cell keeps the
  // background.
  EXPECT_TRUE(Untouched(c.x + 1, bottom + 1));
  for (int col = c.x + 2; col <= c.shadowRight; ++col) expectCell(col, bottom + 1, 219, c.shadowAttr);
  EXPECT_TRUE(Untouched(c.shadowRight + 1, bottom + 1));
  EXPECT_TRUE(Untouched(c.x + 2, bottom + 2));
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxGeometry, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so
                           // "progress notice" becomes "progress_notice". The cast matters because
                           // isalnum is undefined for a negative char.
                           for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// The longest of the three counted items gives W = 7, so the shadow ends at column 13 and 14 is
// free. Row 6 is the bottom shadow's, which starts at column 3 and leaves column 1 alone.
TEST_F(DialogTest, WidthFollowsTheLongestItemAndLeavesLaterEntriesAlone) {
  ItemTable[1] = "ab";
  ItemTable[2] = "abcdefg";
  ItemTable[3] = "abcd";
  ItemTable[4] = "a far longer entry not counted";
  ShowBox("T", 3, 1, 1, PlainBox, Colour::Blue, NoWait, NoGrow);
  EXPECT_EQ(CharAt(11, 1), 187) << "W = 7, frame from 1 to 11";
  EXPECT_TRUE(Untouched(1, 6) && Untouched(14, 2));
  EXPECT_EQ(ItemTable[4], "a far longer entry not counted");
}

// LightRed is 12, and 12 & 7 is 4, plain Red: the bright bit is dropped from the background.
TEST_F(DialogTest, PlainBoxColourTakesItsLowThreeBits) {
  ItemTable[1] = "x";
  ShowBox("", 1, 1, 1, PlainBox, Colour::LightRed, NoWait, NoGrow);
  EXPECT_EQ(AttrAt(1, 1), WhiteOnRed);
  EXPECT_EQ(AttrAt(3, 2), WhiteOnRed);
}

TEST_F(DialogTest, NoticeThatDoesNotWaitIsShownWhenDrawn) {
  ItemTable[1] = "Uninstalling ...";
  int before = device.Presents();
  ShowBox("Please wait...", 1, 20, 10, PlainBox, Colour::Blue, NoWait, NoGrow);
  EXPECT_EQ(device.Presents(), before + 1);
  EXPECT_TRUE(std::equal(device.Presented().begin(), device.Presented().end(), ScreenMemory));
  EXPECT_EQ(device.Now(), 0);
}

TEST_F(DialogTest, EveryCallEndsWithTheKeyboardStatusReset) {
  ItemTable[1] = "x";
  KeyboardStatus[0] = 0x60;
  KeyboardStatus[1] = 0x01;
  ShowBox("", 1, 1, 1, PlainBox, Colour::Blue, NoWait, NoGrow);
  EXPECT_EQ(KeyboardStatus[0], 0);
  EXPECT_EQ(KeyboardStatus[1], 0);
}

}  // namespace
