/*
 * Checks the text-mode mouse pointer, which is shown by inverting the attribute of one cell, and
 * how menus and notices answer its moves and buttons. The first tests call InvertCell and
 * PollPointer directly; the later ones schedule mouse reports and keys on the device's clock and
 * let ShowBox poll them. One group sends terminal byte sequences through InputDecoder first, so
 * that decoding and timing are tested together. The pointer's place is global state which the
 * fixture resets to (1, 26), outside the visible screen.
 */
#include <ostream>
#include <string>
#include <vector>

#include "terminal/input_decoder.h"
#include "dialogs/dialog_fixture.h"

namespace {

using Pointer = DialogTest;

// Attribute 0x2F is 47, and 127 - 47 = 80, which is 0x50. Since 127 - (127 - a) is a again, the
// same call both shows and removes the pointer, and no old attribute has to be saved.
TEST_F(Pointer, InvertedAttributeIs127MinusItAndTwiceRestores) {
  const std::uint8_t cases[][2] = {{0x00, 0x7F}, {0x2F, 0x50}, {0x70, 0x0F}, {0x1E, 0x61}, {0x7F, 0x00}};
  for (const auto& c : cases) {
    // A cell is two bytes, the character and then its attribute, hence the + 1.
    ScreenMemory[CellOffset(7, 3) + 1] = c[0];
    InvertCell(7, 3);
    EXPECT_EQ(AttrAt(7, 3), c[1]) << int(c[0]);
    EXPECT_EQ(CharAt(7, 3), BackgroundChar);
    InvertCell(7, 3);
    EXPECT_EQ(AttrAt(7, 3), c[0]);
  }
  // Row 26 is one past the last visible row, so this cell lies at offset SlotSize. A pointer still
  // at its starting place therefore marks nothing that can be seen.
  InvertCell(1, 26);
  EXPECT_EQ(ScreenMemory[SlotSize + 1], 127) << "(1, 26) is slot 1's first cell";
}

// The cases run on one screen in order, and each poll must put back the cell left by the one
// before. A report at (80, 25) puts the pointer at (79, 24); the next, at (80, 3), moves it to
// (79, 3) and gives (79, 24) its colours back.
TEST_F(Pointer, PollRoundsThenClampsToColumn79AndRow24) {
  struct Case {
    int column, row;          // the reported cell
    int pointerColumn, pointerRow;
  };
  const Case cases[] = {{80, 25, 79, 24}, {80, 3, 79, 3}, {5, 25, 5, 24}, {1, 1, 1, 1}, {40, 13, 40, 13}};
  for (const Case& c : cases) {
    device.Mouse(c.column, c.row, 0, device.Now());
    PollPointer();
    EXPECT_EQ(PointerColumn, c.pointerColumn) << c.column << "," << c.row;
    EXPECT_EQ(PointerRow, c.pointerRow) << c.column << "," << c.row;
    EXPECT_EQ(AttrAt(c.pointerColumn, c.pointerRow), 127 - BackgroundAttr);
  }
  EXPECT_EQ(AttrAt(80, 25), BackgroundAttr) << "the last cell is never the pointer";
  EXPECT_EQ(AttrAt(79, 24), BackgroundAttr) << "left behind, its colours back";
  // Leaving a place inverts it whether or not it had been inverted before. The pointer was never
  // drawn at (1, 26), so the first move turns its 0 into 127.
  EXPECT_EQ(ScreenMemory[SlotSize + 1], 127) << "the first move restored slot 1's cell";
}

TEST_F(Pointer, WithoutADriverThePollChangesNothingVisible) {
  Screen before;
  std::copy(ScreenMemory, ScreenMemory + SlotSize, before.begin());
  // No mouse report has been scheduled, so the starting values from the fixture must survive the
  // poll, and later a whole menu answered by keys.
  PollPointer();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ScreenMemory));
  EXPECT_EQ(PointerButtons, 3);
  EXPECT_EQ(PointerRow, 26);

  device.Type(Key::Down, 500);
  device.Type(Key::Enter, 600);
  EXPECT_EQ(AskYesNo("Keys alone work", 10, 5, NoGrow), 2);
  EXPECT_EQ(PointerRow, 26);
}

// A three-item menu at (10, 5): items on rows 6-8, text area columns 11-17,
// borders at columns 10 and 18, right shadow 19-20.
struct Report {
  int column, row;
  // 1 is the left button, 2 the right and 3 both, as a state and not an event: a click is a change
  // from 0 to 1 between reports.
  std::uint8_t buttons;
  long at;
};

// The keyboard tests have a struct of the same name; the unnamed namespace keeps the two types
// apart.
struct MenuCase {
  const char* name;
  std::vector<Report> mouse;
  std::vector<KeyStroke> keys;     // 1000 ms apart from 1000 on
  int result;
  long endsAt;
};

// Failures and test lists name the case.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

// Item n is on row 5 + n. The pointer takes the highlight when it comes onto a row, not while it
// stays there: had the one resting on item 2 taken it at the start, Down Down would wrap to 1 and
// not reach 3. In the case where it comes onto a row again, Down at 1000 selects item 2, the
// pointer leaves for row 5 at 1500 and returns to row 6 at 1600, and Enter gives 1.
const MenuCase MenuCases[] = {
    // A pointer at rest never takes the highlight back from the keys: Down
    // Down Enter gives 3 with the pointer resting on item 2 from the start,
    // and Down Enter gives 2 with it resting on item 1.
    {"PointerRestingOnItem2LeavesEachKeyMove", {{14, 7, 0, 0}}, {Key::Down, Key::Down, Key::Enter}, 3, 3000},
    {"DownThenEnterWithThePointerRestingOnItem1GivesItem2", {{14, 6, 0, 0}}, {Key::Down, Key::Enter}, 2, 2000},
    {"PointerComingOntoItem1AfterTheMenuWaitsTakesTheHighlightUntilAKey",
     {{40, 20, 0, 0}, {14, 6, 0, 500}}, {Key::Down, Key::Enter}, 2, 2000},
    {"PointerMovingAlongTheRowItRestsOnKeepsTheKeysChoice",
     {{14, 6, 0, 0}, {15, 6, 0, 1500}, {16, 6, 0, 1600}}, {Key::Down, Key::Enter}, 2, 2000},
    {"PointerComingOntoARowAgainTakesTheHighlight",
     {{14, 6, 0, 0}, {14, 5, 0, 1500}, {14, 6, 0, 1600}}, {Key::Down, Key::Enter}, 1, 2000},
    // A button held as the menu opens was pressed before it: no click.
    {"LeftButtonHeldAsTheMenuOpensIsNoClick", {{14, 8, 1, 0}}, {Key::Down, Key::Enter}, 2, 2000},
    {"LeftButtonHeldOutsideTheItemsAsTheMenuOpensIsNoClick", {{40, 20, 1, 0}}, {Key::Down, Key::Enter}, 2, 2000},
    {"LeftButtonHeldAsTheMenuOpensThenLetGoAndPressedAgainIsAClick",
     {{14, 8, 1, 0}, {14, 8, 0, 500}, {14, 8, 1, 600}}, {Key::Enter}, 3, 600},
    {"LeftClickAfterMovingOntoAnItemGivesIt", {{14, 8, 0, 0}, {14, 8, 1, 500}, {14, 8, 0, 500}}, {}, 3, 500},
    {"LeftClickOnTheRowThePointerRestsOnGivesThatRowAfterAKeyMove",
     {{14, 6, 0, 0}, {14, 6, 1, 1500}, {14, 6, 0, 1500}}, {Key::Down}, 1, 1500},
    // A left click off the items does nothing, wherever it is.
    {"LeftClickOnTheBackgroundDoesNothing", {{40, 20, 0, 0}, {40, 20, 1, 500}, {40, 20, 0, 500}}, {Key::Down, Key::Enter}, 2, 2000},
    {"LeftClickOnTheTitleRowDoesNothing", {{14, 5, 0, 0}, {14, 5, 1, 500}, {14, 5, 0, 500}}, {Key::Down, Key::Enter}, 2, 2000},
    {"LeftClickOnTheBorderDoesNothing", {{10, 7, 0, 0}, {10, 7, 1, 500}, {10, 7, 0, 500}}, {Key::Down, Key::Enter}, 2, 2000},
    {"RightClickCancels", {{14, 7, 0, 0}, {14, 7, 2, 500}}, {Key::Enter}, 0, 500},
    {"RightClickOffTheItemsCancels", {{40, 20, 0, 0}, {40, 20, 2, 500}}, {Key::Enter}, 0, 500},
    {"BothButtonsDoNothing", {{40, 20, 3, 0}}, {Key::Down, Key::Enter}, 2, 2000},
    // The inside of the frame, where the pointer takes the highlight; the
    // pointer comes there from outside the box once the menu waits.
    {"BlankAfterLeftBorderIsInside", {{40, 20, 0, 0}, {11, 7, 0, 500}}, {Key::Enter}, 2, 1000},
    {"BlankBeforeRightBorderIsInside", {{40, 20, 0, 0}, {17, 8, 0, 500}}, {Key::Enter}, 3, 1000},
    {"LeftBorderIsOutside", {{40, 20, 0, 0}, {10, 7, 0, 500}}, {Key::Enter}, 1, 1000},
    {"RightBorderIsOutside", {{40, 20, 0, 0}, {18, 7, 0, 500}}, {Key::Enter}, 1, 1000},
    {"ShadowIsOutside", {{40, 20, 0, 0}, {19, 8, 0, 500}}, {Key::Enter}, 1, 1000},
    {"TitleRowIsOutside", {{40, 20, 0, 0}, {14, 5, 0, 500}}, {Key::Enter}, 1, 1000},
    {"BottomBorderIsOutside", {{40, 20, 0, 0}, {14, 9, 0, 500}}, {Key::Enter}, 1, 1000},
};

class PointerMenu : public DialogTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PointerMenu, ButtonsAndTheHighlightFollowingThePointer) {
  const MenuCase& c = GetParam();
  ItemTable[1] = "Alpha";
  ItemTable[2] = "Beta";
  ItemTable[3] = "Gamma";
  for (const Report& m : c.mouse) device.Mouse(m.column, m.row, m.buttons, m.at);
  long at = 1000;
  for (const KeyStroke& key : c.keys) {
    device.Type(key, at);
    at += 1000;
  }

  // The box does not grow, so it waits from time 0 and a report at 0 describes the mouse as the
  // menu opens.
  EXPECT_EQ(ShowBox("Pick", 3, 10, 5, MenuBox, Colour::Blue, WaitForAnswer, NoGrow), c.result);
  EXPECT_EQ(device.Now(), c.endsAt);
  EXPECT_FALSE(device.Exhausted());
}

INSTANTIATE_TEST_SUITE_P(Cases, PointerMenu, ::testing::ValuesIn(MenuCases),
                         [](const ::testing::TestParamInfo<MenuCase>& info) {
                           return std::string(info.param.name);
                         });

// Mouse reports as a terminal sends them, through the terminal's decoder.
std::string Sgr(int code, int column, int row, char final = 'M') {
  // This is the SGR mouse format: a final M is a press or a motion, a final m a release. Codes 0,
  // 1 and 2 are the left, middle and right buttons, 16 is added for Ctrl and 32 for motion, and 64
  // and 65 are the wheel. Sgr(32, 14, 7) is thus a drag with the left button held.
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}
std::string LeftClick(int column, int row) { return Sgr(0, column, row) + Sgr(0, column, row, 'm'); }
std::string RightClick(int column, int row) { return Sgr(2, column, row) + Sgr(2, column, row, 'm'); }
// 35 is 32 for motion plus 3 for no button.
std::string Move(int column, int row) { return Sgr(35, column, row); }

// The bytes of one read: its reports share one time, so a press and its release can both be
// pending at a single poll.
struct Sent {
  std::string bytes;
  long at;
};

struct TimingCase {
  const char* name;
  int mode;
  std::vector<Sent> sent;
  int result;  // without a click: 0 for the menu (Esc at 3000), 1 for the notice (x at 3000)
  long endsAt;
};

// Failures and test lists name the case.
void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

// The three-item menu at (10, 5) again, and a notice, both growing: their
// waiting loops start polling at 800.
const TimingCase TimingCases[] = {
    {"ClickDuringTheAnimationIsNoClick", MenuBox, {{Sgr(0, 14, 6), 100}, {Sgr(0, 14, 6, 'm'), 200}}, 0, 3000},
    // A click that straddles the start: pressed while the box grows, let go
    // once it waits.
    {"PressDuringTheAnimationReleasedWhileTheMenuWaitsIsNoClick", MenuBox,
     {{Sgr(0, 14, 6), 100}, {Sgr(0, 14, 6, 'm'), 1000}}, 0, 3000},
    {"PressDuringTheAnimationStillHeldIsNoClick", MenuBox, {{Sgr(0, 14, 6), 100}}, 0, 3000},
    {"PressOffTheItemsDuringTheAnimationReleasedWhileTheMenuWaitsIsNoClick", MenuBox,
     {{Sgr(0, 40, 20), 100}, {Sgr(0, 40, 20, 'm'), 1000}}, 0, 3000},
    {"HeldThroughTheStartThenLetGoAndPressedAgainIsAClick", MenuBox,
     {{Sgr(0, 14, 8), 100}, {Sgr(0, 14, 8, 'm'), 1000}, {Sgr(0, 14, 8), 1200}}, 3, 1200},
    {"ClickBetweenTwoPollsIsAClick", MenuBox, {{Move(14, 6), 1000}, {LeftClick(14, 6), 1500}}, 1, 1500},
    {"ClickWhoseReportFirstNamesAnItemAnswersThatItem", MenuBox, {{LeftClick(14, 8), 1500}}, 3, 1500},
    {"MoveAndClickInOneReadAnswerTheItemUnderThem", MenuBox, {{Move(14, 7) + LeftClick(14, 7), 1500}}, 2, 1500},
    // A press judged where it was pressed: the motion after it, in the same
    // read or later, does not take it to another item.
    {"PressWithANewPlaceFollowedAtOnceByMotionToAnotherItemAnswersWherePressed", MenuBox,
     {{Move(40, 20), 1000}, {Sgr(0, 14, 8) + Sgr(32, 14, 7) + Sgr(32, 14, 6), 1500}}, 3, 1500},
    {"ClickFollowedAtOnceByMotionToAnotherItemAnswersWherePressed", MenuBox,
     {{Move(14, 8), 1000}, {LeftClick(14, 8) + Move(14, 7) + Move(14, 6), 1500}}, 3, 1500},
    {"DragFromAnItemToAnotherAnswersWherePressed", MenuBox,
     {{Move(14, 8), 1000}, {Sgr(0, 14, 8), 1500}, {Sgr(32, 14, 7), 1520}, {Sgr(32, 14, 6), 1540},
      {Sgr(0, 14, 6, 'm'), 1600}},
     3, 1500},
    {"DragFromOffTheItemsOntoAnItemIsNoClick", MenuBox,
     {{Move(40, 20), 1000}, {Sgr(0, 40, 20), 1500}, {Sgr(32, 14, 6), 1550}, {Sgr(0, 14, 6, 'm'), 1600}}, 0, 3000},
    {"LeftClickOffTheItemsIsNoClick", MenuBox, {{LeftClick(40, 20), 1500}, {LeftClick(14, 5), 1600}}, 0, 3000},
    {"CtrlClickIsAClick", MenuBox, {{Sgr(16, 14, 8) + Sgr(16, 14, 8, 'm'), 1500}}, 3, 1500},
    {"BothButtonsAreNoClick", MenuBox,
     {{Move(14, 8), 1000}, {Sgr(0, 14, 8) + Sgr(2, 14, 8) + Sgr(0, 14, 8, 'm') + Sgr(2, 14, 8, 'm'), 1500}}, 0, 3000},
    {"MiddleButtonIsNoClick", MenuBox, {{Move(14, 8), 1000}, {Sgr(1, 14, 8) + Sgr(1, 14, 8, 'm'), 1500}}, 0, 3000},
    {"WheelIsNoClick", MenuBox, {{Move(14, 8), 1000}, {Sgr(64, 14, 8) + Sgr(65, 14, 8), 1500}}, 0, 3000},
    {"NoticeClickDuringItsAnimationIsNoClick", PlainBox, {{RightClick(30, 11), 100}}, 1, 3000},
    {"NoticePressDuringItsAnimationReleasedWhileItWaitsIsNoClick", PlainBox,
     {{Sgr(2, 30, 11), 100}, {Sgr(2, 30, 11, 'm'), 1000}}, 1, 3000},
    {"NoticeClickWhileItWaitsCounts", PlainBox, {{Move(30, 11), 1000}, {RightClick(30, 11), 1500}}, 0, 1500},
    {"NoticeLeftClickAnywhereCounts", PlainBox, {{Move(70, 20), 1000}, {LeftClick(70, 20), 1500}}, 1, 1500},
};

class PointerTiming : public DialogTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(PointerTiming, OnlyAPressMadeWhileALoopPollsClicksWhereItWasPressed) {
  const TimingCase& c = GetParam();
  ItemTable[1] = "Alpha";
  ItemTable[2] = "Beta";
  ItemTable[3] = "Gamma";
  // One decoder serves the whole case, so a button pressed in one read is still known when its
  // release comes in a later one.
  InputDecoder decoder;
  for (const Sent& sent : c.sent) {
    InputEvent events[16];
    InputDecoder::Result r = decoder.Feed(reinterpret_cast<const std::uint8_t*>(sent.bytes.data()),
                                          sent.bytes.size(), events, 16);
    // Proves that 16 events were enough and no report was cut off; the longest read here holds
    // four.
    ASSERT_EQ(r.bytesTaken, sent.bytes.size());
    // The mouse member is read without asking for the event's kind, so a case may send nothing but
    // mouse reports.
    for (int i = 0; i < r.eventsStored; ++i) {
      device.Mouse(events[i].mouse.column, events[i].mouse.row, events[i].mouse.buttons, sent.at);
    }
  }
  device.Type(c.mode == MenuBox ? Key::Esc : Key::Char('x'), 3000);
  EXPECT_EQ(ShowBox("Pick", c.mode == MenuBox ? 3 : 1, 10, 5, c.mode, Colour::Blue, WaitForAnswer, Grow), c.result);
  // The time is needed beside the result: a left click and the x at 3000 both give 1 on a notice,
  // and only 1500 against 3000 tells them apart.
  EXPECT_EQ(device.Now(), c.endsAt);
}

INSTANTIATE_TEST_SUITE_P(Cases, PointerTiming, ::testing::ValuesIn(TimingCases),
                         [](const ::testing::TestParamInfo<TimingCase>& info) {
                           return std::string(info.param.name);
                         });

// Down moves the bar onto item 2, where the pointer rests at column 14. The bar is drawn white on
// black, 0x0F, and the pointer's cell must then be inverted again: 127 - 15 = 112, which is 0x70,
// black on grey.
TEST_F(Pointer, BarUnderThePointerKeepsThePointerCellInverted) {
  ItemTable[1] = "Alpha";
  ItemTable[2] = "Beta";
  ItemTable[3] = "Gamma";
  device.Mouse(14, 7, 0);
  device.Type(Key::Down, 1000);
  device.Type(Key::Enter, 2000);
  ASSERT_EQ(ShowBox("Pick", 3, 10, 5, MenuBox, Colour::Blue, WaitForAnswer, NoGrow), 2);
  for (int col = 11; col <= 17; ++col) {
    EXPECT_EQ(AttrAt(col, 7), col == 14 ? BlackOnGrey : WhiteOnBlack) << "column " << col;
    EXPECT_EQ(AttrAt(col, 8), BlackOnGrey) << "column " << col;
  }
}

// A redraw wipes out the inversion even when the bar does not move. Without drawing the pointer
// anew, column 14 would look like its neighbour at 13.
TEST_F(Pointer, KeyMoveRedrawingThePointerCellShowsThePointerAgain) {
  ItemTable[1] = "Alpha";
  ItemTable[2] = "Beta";
  device.Mouse(14, 6, 0);
  device.Type(Key::PgUp, 1000);  // the bar stays on item 1, drawn anew
  device.Type(Key::Esc, 2000);
  ASSERT_EQ(ShowBox("Pick", 2, 10, 5, MenuBox, Colour::Blue, WaitForAnswer, NoGrow), 0);
  EXPECT_EQ(AttrAt(14, 6), BlackOnGrey);
  EXPECT_EQ(AttrAt(13, 6), WhiteOnBlack);
}

// The move comes at 300, while the menu waits for the Enter at 1000, so the loop itself has to
// restore the old cell and invert the new one.
TEST_F(Pointer, PointerFollowsTheMouseWhileAMenuWaits) {
  ItemTable[1] = "Alpha";
  device.Mouse(40, 20, 0, 0);
  device.Mouse(41, 21, 0, 300);
  device.Type(Key::Enter, 1000);
  ASSERT_EQ(ShowBox("Pick", 1, 10, 5, MenuBox, Colour::Blue, WaitForAnswer, NoGrow), 1);
  EXPECT_EQ(AttrAt(40, 20), BackgroundAttr);
  EXPECT_EQ(AttrAt(41, 21), 127 - BackgroundAttr);
}

// The pointer is placed by hand on the item's row, and no mouse report follows to move it. The
// three boxes are drawn at the same place, so the cell starts fresh with each call and its
// attribute tells whether that call inverted it.
TEST_F(Pointer, MenuGetsNoInversionBeforeItsLoopAndAWaitingNoticeDoes) {
  PointerColumn = 25;
  PointerRow = 11;
  ItemTable[1] = "QZ had been uninstalled.";
  device.Type(Key::Esc, 1);
  EXPECT_EQ(ShowBox("Complete :", 1, 20, 10, MenuBox, Colour::Red, WaitForAnswer, NoGrow), 0);
  EXPECT_EQ(AttrAt(25, 11), WhiteOnBlack) << "the bar as drawn";

  device.Type(Key::Esc);
  EXPECT_EQ(ShowBox("Complete :", 1, 20, 10, PlainBox, Colour::Red, WaitForAnswer, NoGrow), 0);
  EXPECT_EQ(AttrAt(25, 11), 127 - WhiteOnRed) << "the pointer shows on the fresh box";

  device.Type(Key::Esc);
  ShowBox("Complete :", 1, 20, 10, PlainBox, Colour::Red, NoWait, NoGrow);
  EXPECT_EQ(AttrAt(25, 11), WhiteOnRed) << "a notice that does not wait leaves it";
}

struct NoticeCase {
  const char* name;
  std::vector<MouseReport> mouse;  // at 500 ms, in order
  int result;
  long endsAt;
};

// Failures and test lists name the case.
void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

// The x typed at 2000 also gives 1, so for LeftClickIsEnter the end at 500 is what shows that the
// click was taken.
const NoticeCase NoticeCases[] = {
    {"LeftClickIsEnter", {{30, 11, 1}, {30, 11, 0}}, 1, 500},
    {"RightClickIsEsc", {{30, 11, 2}, {30, 11, 0}}, 0, 500},
    {"BothButtonsDoNothing", {{30, 11, 3}, {30, 11, 0}}, 1, 2000},
    {"MovingDoesNothing", {{30, 11, 0}, {31, 12, 0}}, 1, 2000},
};

class PointerNotice : public DialogTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(PointerNotice, ButtonsEndTheWait) {
  const NoticeCase& c = GetParam();
  ItemTable[1] = "QZ had been uninstalled.";
  // Press and release carry the same time, so the button is already up again when the clock
  // reaches 500, and the click must count all the same.
  for (const MouseReport& m : c.mouse) device.Mouse(m.column, m.row, m.buttons, 500);
  device.Type(Key::Char('x'), 2000);
  EXPECT_EQ(ShowBox("Complete :", 1, 20, 10, PlainBox, Colour::Red, WaitForAnswer, NoGrow), c.result);
  EXPECT_EQ(device.Now(), c.endsAt);
}

INSTANTIATE_TEST_SUITE_P(Cases, PointerNotice, ::testing::ValuesIn(NoticeCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
