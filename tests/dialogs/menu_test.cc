/*
 * Drives menus with scripted keys and checks the returned item, the highlighted row and the time
 * at which the call ends. Keys are scheduled on the device's clock before the box is shown, and
 * the call under test then runs that clock forward. A growing box spends 800 ms on its animation,
 * so times before and after 800 separate keys typed ahead from real answers. Later tests cover
 * keys held down through that moment, the padding AskYesNo gives its two words, and a break that
 * ends the program.
 */
#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/dialog_fixture.h"

namespace {

struct MenuCase {
  const char* name;
  int count;
  std::vector<KeyStroke> keys;
  int result;
  // Kept apart from result because Esc gives 0 but leaves the bar where it was: Down, Esc ends
  // with result 0 and bar 2.
  int bar;  // the highlighted item afterwards
};

// Failures and test lists name the case.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

const MenuCase MenuCases[] = {
    {"EnterTakesItem1", 3, {Key::Enter}, 1, 1},
    {"EscCancels", 3, {Key::Esc}, 0, 1},
    {"DownEnter", 3, {Key::Down, Key::Enter}, 2, 2},
    {"DownThenEscCancels", 3, {Key::Down, Key::Esc}, 0, 2},
    {"UpOnFirstWrapsToLast", 3, {Key::Up, Key::Enter}, 3, 3},
    {"DownOnLastWrapsToFirst", 3, {Key::Down, Key::Down, Key::Down, Key::Enter}, 1, 1},
    {"PgDnGoesToLast", 3, {Key::PgDn, Key::Enter}, 3, 3},
    {"PgUpGoesToFirst", 3, {Key::Down, Key::PgUp, Key::Enter}, 1, 1},
    {"LetterPIsDown", 3, {Key::Char('P'), Key::Enter}, 2, 2},
    {"LetterHIsUp", 3, {Key::Char('H'), Key::Enter}, 3, 3},
    {"LetterQIsPgDn", 3, {Key::Char('Q'), Key::Enter}, 3, 3},
    {"LetterIIsPgUp", 3, {Key::Char('Q'), Key::Char('I'), Key::Enter}, 1, 1},
    {"SmallLettersDoNothing", 3, {Key::Char('p'), Key::Char('q'), Key::Enter}, 1, 1},
    {"F1AndOtherExtendedKeysDoNothing", 3,
     {Key::F1, Key::Home, Key::End, Key::Left, Key::Right, Key::Enter}, 1, 1},
    {"OtherKeysDoNothing", 3, {Key::Char('a'), Key::Char(' '), Key::Char('\t'), Key::Enter}, 1, 1},
    // Alt keys come as 0 and their Alt code: Alt-Enter's (28) does nothing,
    // Alt-]'s is 27 and cancels, as on the PC.
    {"AltEnterDoesNothing", 3, {KeyStroke{0, Scan::Enter}, Key::Enter}, 1, 1},
    {"AltRightBracketCancels", 3, {KeyStroke{0, KeyChar::Esc}, Key::Enter}, 0, 1},
    {"TwoItemsDownOnSecondGoesToFirst", 2, {Key::Down, Key::Down, Key::Enter}, 1, 1},
    {"TwoItemsUpOnFirstGoesToSecond", 2, {Key::Up, Key::Enter}, 2, 2},
    {"TwoItemsPgDn", 2, {Key::PgDn, Key::Enter}, 2, 2},
    {"TwoItemsPgUp", 2, {Key::PgDn, Key::PgUp, Key::Enter}, 1, 1},
};

class MenuKeys : public DialogTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuKeys, MoveTheBarAndChoose) {
  const MenuCase& c = GetParam();
  const char* items[] = {"Alpha", "Beta", "Gamma"};
  for (int i = 1; i <= c.count; ++i) ItemTable[i] = items[i - 1];
  // Typed once the menu shows (at 0): keys from before it are dropped.
  for (const KeyStroke& key : c.keys) device.Type(key, 1);

  EXPECT_EQ(ShowBox("Pick", c.count, 10, 5, MenuBox, Colour::Blue, WaitForAnswer, NoGrow), c.result);
  EXPECT_FALSE(device.Exhausted()) << "the menu ended on the script's own keys";

  // Text area columns 11-17 (W = 5): the bar white on black, the rest
  // black on grey, every item's text in place.
  for (int i = 1; i <= c.count; ++i) {
    // The row is one blank, the item and padding up to seven columns: "Beta" gets 6 - 4 = 2
    // blanks. The subtraction is unsigned, so an item longer than six characters would ask for an
    // enormous string.
    EXPECT_EQ(RowText(5 + i, 11, 17), " " + std::string(items[i - 1]) + std::string(6 - std::string(items[i - 1]).size(), ' '));
    for (int col = 11; col <= 17; ++col) {
      ASSERT_EQ(AttrAt(col, 5 + i), i == c.bar ? WhiteOnBlack : BlackOnGrey) << "item " << i << " column " << col;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeys, ::testing::ValuesIn(MenuCases),
                         [](const ::testing::TestParamInfo<MenuCase>& info) {
                           return std::string(info.param.name);
                         });

struct AskCase {
  const char* name;
  std::vector<KeyStroke> keys;
  int result;
};

// Failures and test lists name the case.
void PrintTo(const AskCase& c, std::ostream* out) { *out << c.name; }

class AskYesNoKeys : public DialogTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskYesNoKeys, AnswerWithoutAPointer) {
  // 1000 lies after the 800 ms of growing; a key typed earlier would be dropped as type-ahead.
  for (const KeyStroke& key : GetParam().keys) device.Type(key, 1000);
  EXPECT_EQ(AskYesNo("Are you sure you want to uninstall QZ ?", 15, 10, Grow), GetParam().result);
  EXPECT_EQ(device.Now(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Keys, AskYesNoKeys,
                         ::testing::Values(AskCase{"EnterIsYes", {Key::Enter}, 1},
                                           AskCase{"EscCancels", {Key::Esc}, 0},
                                           AskCase{"DownEnterIsNo", {Key::Down, Key::Enter}, 2}),
                         [](const ::testing::TestParamInfo<AskCase>& info) {
                           return std::string(info.param.name);
                         });

struct TypeAheadCase {
  const char* name;
  int mode;
  long typedAt;  // Enter; the box shows at 800, after its animation
  int result;
  long endsAt;
};

// Failures and test lists name the case.
void PrintTo(const TypeAheadCase& c, std::ostream* out) { *out << c.name; }

// The limit is sharp: Enter at 800 is dropped and the Esc at 2000 gives 0, while Enter at 801
// answers at once. A waiting notice keeps the early Enter and ends as soon as it shows, at 800.
const TypeAheadCase TypeAheadCases[] = {
    {"MenuDropsEnterTypedDuringItsAnimation", MenuBox, 100, 0, 2000},
    {"MenuDropsEnterTypedAsItShows", MenuBox, 800, 0, 2000},
    {"MenuTakesEnterTypedOnceItShows", MenuBox, 801, 1, 801},
    {"WaitingNoticeKeepsEnterTypedBefore", PlainBox, 100, 1, 800},
};

class TypeAhead : public DialogTest, public ::testing::WithParamInterface<TypeAheadCase> {};

TEST_P(TypeAhead, IsNoAnswerToAMenuButEndsAWaitingNotice) {
  const TypeAheadCase& c = GetParam();
  ItemTable[1] = "Alpha";
  ItemTable[2] = "Beta";
  device.Type(Key::Enter, c.typedAt);
  device.Type(Key::Esc, 2000);
  EXPECT_EQ(ShowBox("Pick", 2, 10, 5, c.mode, Colour::Blue, WaitForAnswer, Grow), c.result);
  EXPECT_EQ(device.Now(), c.endsAt);
  EXPECT_FALSE(device.Exhausted());
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeAhead, ::testing::ValuesIn(TypeAheadCases),
                         [](const ::testing::TestParamInfo<TypeAheadCase>& info) {
                           return std::string(info.param.name);
                         });

// A key held down repeats every 33 ms here (30 a second, in the middle of
// what keyboards do). The menu grows and starts waiting at 800.
struct RepeatCase {
  const char* name;
  KeyStroke held;
  long from, to;        // the repeats, every 33 ms from `from` up to `to`
  // Only exact multiples of 33 counted on from `from` have an effect, since they are compared with
  // the repeat times for equality.
  std::vector<long> gaps;  // repeats left out of that run, by their time
  KeyStroke then;       // a key typed on its own afterwards
  long thenAt;
  int result;
  long endsAt;
};

// Failures and test lists name the case.
void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

// What counts is the distance from the previous repeat. Without 1023, 1056 and 1089 the run goes
// from 990 to 1122, 132 ms, and continues; without 1122 too, the next Enter is at 1155, 165 ms
// later, and answers. A run up to 700 has its last repeat at 693: Enter at 830 is 137 ms after it
// and is dropped, Enter at 860 is 167 ms after it and counts.
const RepeatCase RepeatCases[] = {
    {"EnterHeldFromBeforeTheMenuIsDroppedAndADeliberateEnterAnswers", Key::Enter, 0, 1500, {}, Key::Enter, 2000, 1,
     2000},
    {"EnterHeldOnAndOnNeverAnswers", Key::Enter, 0, 2900, {}, Key::Esc, 3000, 0, 3000},
    {"RunGoesOnThroughAGapShorterThan150Ms", Key::Enter, 0, 1500, {1023, 1056, 1089}, Key::Esc, 1800, 0, 1800},
    {"GapOf150MsEndsTheRun", Key::Enter, 0, 1500, {1023, 1056, 1089, 1122}, Key::Esc, 1800, 1, 1155},
    {"AnotherKeyEndsTheRunAndTheHeldKeyCountsAgain", Key::Enter, 0, 1500, {}, Key::Down, 1300, 2, 1320},
    {"RunEndedJustBeforeTheMenuWaitsStillStopsItsLastRepeat", Key::Enter, 0, 700, {}, Key::Enter, 830, 1, 2000},
    {"EnterAfterARunEnded150MsBeforeIsDeliberate", Key::Enter, 0, 700, {}, Key::Enter, 860, 1, 860},
    {"RunOverLongBeforeTheMenuWaitsStopsNothing", Key::Enter, 0, 600, {}, Key::Enter, 810, 1, 810},
    {"DownHeldThroughTheStartMovesNothing", Key::Down, 0, 1500, {}, Key::Enter, 2000, 1, 2000},
    {"KeysTypedDuringTheAnimationFarApartAreNoRun", Key::Down, 100, 100, {}, Key::Down, 1000, 2, 2000},
};

class KeyRepeat : public DialogTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(KeyRepeat, RepeatsOfAKeyHeldDownThroughTheMenusStartAreDropped) {
  const RepeatCase& c = GetParam();
  ItemTable[1] = "Alpha";
  ItemTable[2] = "Beta";
  ItemTable[3] = "Gamma";
  for (long at = c.from; at <= c.to; at += 33) {
    if (std::find(c.gaps.begin(), c.gaps.end(), at) == c.gaps.end()) device.Type(c.held, at);
  }
  // Times need not rise from call to call: Down at 1300 is scheduled after repeats up to 1485 and
  // must still arrive between those at 1287 and 1320. The Enter at 2000 and Esc at 3000 end the
  // cases whose own keys are dropped.
  device.Type(c.then, c.thenAt);
  device.Type(Key::Enter, 2000);
  device.Type(Key::Esc, 3000);
  EXPECT_EQ(ShowBox("Pick", 3, 10, 5, MenuBox, Colour::Blue, WaitForAnswer, Grow), c.result);
  EXPECT_EQ(device.Now(), c.endsAt);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyRepeat, ::testing::ValuesIn(RepeatCases),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DialogTest, AskYesNoCentresTheWordsInItemsWiderThanTheQuestion) {
  device.Type(Key::Esc, 1);
  AskYesNo("Sure?", 1, 1, NoGrow);
  EXPECT_EQ(ItemTable[1], "    Yes    ");
  EXPECT_EQ(ItemTable[2], "    No    ");
  // The clock has moved on since the first call, and a key typed no later than the menu shows
  // would be dropped, so this Esc is set one tick ahead.
  device.Type(Key::Esc, device.Now() + 1);
  AskYesNo("", 1, 1, NoGrow);
  EXPECT_EQ(ItemTable[1], "   Yes   ") << "the widening runs at least once";
}

using MenuBreakDeathTest = DialogTest;

// EXPECT_EXIT runs the call in a child process and matches what it writes to stderr. The break is
// set for 500, during the animation, yet the full-size title at column 19 must already be on the
// screen when the program ends.
TEST_F(MenuBreakDeathTest, CtrlBreakAtAWaitingMenuEndsWithCaretCAndStatus255) {
  device.Break(SIGINT, 500);
  EXPECT_EXIT(AskYesNo("Are you sure you want to uninstall QZ ?", 15, 10, Grow),
              ::testing::ExitedWithCode(255),
              ::testing::AllOf(RowShows(10, 19, " Are you sure"), RowShows(11, 63, "^C"),
                               HasInOrder({"row 11: ", "cursor: 1,12"})));
}

}  // namespace
