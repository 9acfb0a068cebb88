#include "dialogs/dialog_fixture.h"

namespace {

using BoxGrow = DialogTest;

// Notes the keyboard status the program left when each delay began, then
// spoils it again, so that each reset is seen on its own.
class StatusNotingDevice : public ScriptedDevice {
 public:
  void Sleep(int ms) override {
    statusAtDelay.push_back(KeyboardStatus[0] | KeyboardStatus[1]);
    KeyboardStatus[0] = 0x52;
    KeyboardStatus[1] = 0x04;
    ScriptedDevice::Sleep(ms);
  }
  std::vector<int> statusAtDelay;
};

TEST_F(BoxGrow, NoticeShowsASmallThenAHalfSizeBox400MsApart) {
  ItemTable[1] = "QZ had been uninstalled.";
  ShowBox("Complete :", 1, 20, 10, PlainBox, Colour::Red, NoWait, Grow);

  ASSERT_EQ(device.Delays().size(), 2u);
  const auto& small = device.Delays()[0];
  const auto& half = device.Delays()[1];
  EXPECT_EQ(small.ms, 400);
  EXPECT_EQ(small.at, 0);
  EXPECT_EQ(half.ms, 400);
  EXPECT_EQ(half.at, 400);
  EXPECT_EQ(device.Now(), 800);

  // The small box: four blanks wide, frame 30-37 on rows 10-12, in red.
  EXPECT_EQ(CharIn(small.screen, 30, 10), 201);
  EXPECT_EQ(CharIn(small.screen, 37, 10), 187);
  EXPECT_EQ(CharIn(small.screen, 30, 12), 200);
  EXPECT_EQ(CharIn(small.screen, 37, 12), 188);
  EXPECT_EQ(CharIn(small.screen, 31, 11), ' ');
  EXPECT_EQ(AttrIn(small.screen, 31, 11), WhiteOnRed);
  EXPECT_EQ(CharIn(small.screen, 38, 11), 219);
  EXPECT_EQ(AttrIn(small.screen, 39, 13), BlackOnRed);
  EXPECT_EQ(CharIn(small.screen, 29, 10), BackgroundChar);
  EXPECT_EQ(CharIn(small.screen, 20, 10), BackgroundChar);

  // The half-size box: twelve blanks wide, frame 26-41, shadow to 43.
  EXPECT_EQ(CharIn(half.screen, 26, 10), 201);
  EXPECT_EQ(CharIn(half.screen, 41, 10), 187);
  EXPECT_EQ(CharIn(half.screen, 41, 12), 188);
  EXPECT_EQ(CharIn(half.screen, 37, 11), ' ') << "drawn over the small box";
  EXPECT_EQ(CharIn(half.screen, 43, 13), 219);
  EXPECT_EQ(CharIn(half.screen, 25, 10), BackgroundChar);

  // The final box, with the caller's item back.
  EXPECT_EQ(ItemTable[1], "QZ had been uninstalled.");
  EXPECT_EQ(CharAt(20, 10), 201);
  EXPECT_EQ(CharAt(47, 10), 187);
  EXPECT_EQ(RowText(11, 21, 47), " QZ had been uninstalled. \xBA");
  EXPECT_EQ(CharAt(49, 13), 219);
}

TEST_F(BoxGrow, MenuHalfBoxHoldsHalfTheItemsAndAllItemsComeBack) {
  StatusNotingDevice noting;
  SetConsoleDevice(&noting);
  const char* items[] = {"one", "two", "three", "four"};
  for (int i = 1; i <= 4; ++i) ItemTable[i] = items[i - 1];
  ItemTable[5] = "untouched";
  KeyboardStatus[0] = 0x10;
  noting.Type(Key::Esc, 1000);

  EXPECT_EQ(ShowBox("Menu", 4, 10, 5, MenuBox, Colour::White, NoWait, Grow), 0);

  ASSERT_EQ(noting.Delays().size(), 2u);
  const Screen& small = noting.Delays()[0].screen;
  const Screen& half = noting.Delays()[1].screen;
  // Small box: frame 11-18 on rows 6-8, light grey from colour 15.
  EXPECT_EQ(CharIn(small, 11, 6), 201);
  EXPECT_EQ(CharIn(small, 18, 8), 188);
  EXPECT_EQ(AttrIn(small, 12, 7), WhiteOnGrey);
  EXPECT_EQ(CharIn(small, 11, 9), BackgroundChar);
  // Half box: two item rows of three blanks, frame 11-17 on rows 6-9; the
  // small box's corner beside it is not erased.
  EXPECT_EQ(CharIn(half, 11, 6), 201);
  EXPECT_EQ(CharIn(half, 17, 6), 187);
  EXPECT_EQ(CharIn(half, 18, 6), 187);
  for (int col = 12; col <= 16; ++col) EXPECT_EQ(CharIn(half, col, 8), ' ') << "column " << col;
  EXPECT_EQ(CharIn(half, 11, 9), 200);
  EXPECT_EQ(CharIn(half, 19, 10), 219);
  EXPECT_EQ(CharIn(half, 20, 10), BackgroundChar);

  for (int i = 1; i <= 4; ++i) EXPECT_EQ(ItemTable[i], items[i - 1]);
  EXPECT_EQ(ItemTable[5], "untouched");
  EXPECT_EQ(RowText(9, 11, 17), " four  ");

  EXPECT_EQ(noting.statusAtDelay, (std::vector<int>{0, 0})) << "each inner box resets the status";
  EXPECT_EQ(KeyboardStatus[0] | KeyboardStatus[1], 0);
  SetConsoleDevice(&device);
}

}  // namespace
