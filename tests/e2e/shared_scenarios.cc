// What holds on every platform, run against the real program by each
// harness (scenario_driver.h): the question and its keys, the mouse, input
// that is no deliberate answer, the run-time stop's line. Each table holds
// every case either platform knows; a case whose input a platform cannot
// send is skipped there.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scenario_driver.h"
#include "support/stop_line.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// The cell the question leaves the cursor in: the Yes bar's right border.
constexpr int kCursorColumn = 63;
constexpr int kCursorRow = 11;
// "Yes" and "No" on their bars, a cell outside the question box, where a
// left click answers nothing.
constexpr int kYesColumn = 38;
constexpr int kYesRow = 11;
constexpr int kNoColumn = 39;
constexpr int kNoRow = 12;
constexpr int kBackgroundColumn = 5;
constexpr int kBackgroundRow = 5;

ExpectedScreen CompletionScreen() {
  ExpectedScreen s = StartScreen();
  PutCompletionNotice(&s);
  return s;
}

ExpectedScreen WithPointer(ExpectedScreen screen, int column, int row) {
  if (column != 0) InvertCell(&screen, column, row);
  return screen;
}

// The way an answer ends: status 0 on the cleared screen, everything given
// back, the files as the answer leaves them.
::testing::AssertionResult EndsAsAnswered(ScenarioDriver& d, Outcome outcome) {
  for (const auto& holds : {d.EndsWithStatus(0), d.Cleared(), d.GivenBack(), d.FilesAre(outcome)}) {
    if (!holds) return holds;
  }
  return ::testing::AssertionSuccess();
}

// No and Esc touch no file.
::testing::AssertionResult EndsAsNoDoes(ScenarioDriver& d) { return EndsAsAnswered(d, Outcome::Untouched); }

TEST(Question, ShowsTheGreenScreenTitleBarAndBoxWithYesHighlighted) {
  auto d = StartScenario();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->WaitsAtQuestion());
  EXPECT_TRUE(d->WaitForCursorAt(kCursorColumn, kCursorRow))
      << "the cursor stands at (" << d->CursorColumn() << "," << d->CursorRow() << ")\n"
      << d->Dump();
  // The full-screen comparison covers every cell; these name the ones a
  // person looks at first, so a failure reads plainly.
  EXPECT_TRUE(d->ShowsNow(QuestionScreen(1)));
  EXPECT_EQ(d->CellAt(77, 25).ch, U'┬');
  EXPECT_EQ(d->CellAt(80, 25).bg, Colour::Red);
  EXPECT_EQ(d->CellAt(1, 1).bg, Colour::Green);
  EXPECT_EQ(d->CellAt(15, 10).ch, U'╔');
  EXPECT_EQ(d->CellAt(kYesColumn, kYesRow).ch, U'Y');
  EXPECT_EQ(d->CellAt(kYesColumn, kYesRow).fg, Colour::White);
  EXPECT_EQ(d->CellAt(kYesColumn, kYesRow).bg, Colour::Black);
  EXPECT_EQ(d->CellAt(38, 12).ch, U'N');
  EXPECT_EQ(d->CellAt(38, 12).bg, Colour::LightGrey);
  EXPECT_TRUE(d->FilesAre(Outcome::Untouched));
}

TEST(Question, YesUninstallsThenTheCompletionNoticeWaitsForAKey) {
  const struct {
    const char* what;
    gamedir::Layout layout;
  } cases[] = {
      {"plain", {}},
      {"upper-case names", {true, {}, false}},
      // Read-only files stay; a read-only undo file is applied all the
      // same, and kept with the undo files after it.
      {"read-only", {false, {"qz.cfg", "unlimu.qz"}, false}},
      {"read-only, the first undo file", {false, {"qz.cfg", "safeu.qz"}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = StartScenario(c.layout);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->WaitsAtQuestion());
    d->Type(UserKey::Enter);
    ASSERT_TRUE(d->Shows(CompletionScreen()));
    // The work is done before the notice says so, and the notice waits.
    EXPECT_TRUE(d->FilesAre(Outcome::Uninstalled));
    EXPECT_TRUE(d->Running());
    d->TypeText("x");
    EXPECT_TRUE(EndsAsAnswered(*d, Outcome::Uninstalled));
  }
}

TEST(Question, NoAndEscChangeNothing) {
  struct Case {
    const char* what;
    std::vector<UserKey> keys;
    const char* text;
  };
  const Case cases[] = {
      {"Esc", {UserKey::Escape}, ""},
      {"Esc without a character, as wine sends it", {UserKey::EscapeWithoutCharacter}, ""},
      {"Down then Enter", {UserKey::Down, UserKey::Enter}, ""},
      {"Up wraps round to No", {UserKey::Up, UserKey::Enter}, ""},
      {"PgDn goes to No", {UserKey::PageDown, UserKey::Enter}, ""},
      {"capital P moves like Down", {}, "P\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = StartScenario();
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->WaitsAtQuestion());
    bool sent = true;
    for (UserKey k : c.keys) sent = sent && d->Type(k);
    if (!sent) continue;  // no such key on this platform; the harness ends the program
    d->TypeText(c.text);
    EXPECT_TRUE(EndsAsNoDoes(*d));
  }
}

TEST(Question, DownAndUpMoveTheHighlightAndOtherKeysDoNothing) {
  auto d = StartScenario();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->WaitsAtQuestion());
  d->Type(UserKey::Down);
  EXPECT_TRUE(d->Shows(QuestionScreen(2)));
  d->Type(UserKey::Down);  // and wraps back
  EXPECT_TRUE(d->Shows(QuestionScreen(1)));
  d->Type(UserKey::Down);
  EXPECT_TRUE(d->Shows(QuestionScreen(2)));
  d->Type(UserKey::Up);
  EXPECT_TRUE(d->Shows(QuestionScreen(1)));
  d->Type(UserKey::F1);  // ignored
  d->Type(UserKey::CtrlC);  // as a key only the character 3: ignored, and it ends nothing
  d->Type(UserKey::Down);
  EXPECT_TRUE(d->Shows(QuestionScreen(2)));
  EXPECT_TRUE(d->Running());
  d->Type(UserKey::Escape);
  EXPECT_TRUE(EndsAsNoDoes(*d));
}

TEST(Mouse, MovingOntoNoMovesTheHighlightAndShowsThePointerInverted) {
  auto d = StartScenario();
  ASSERT_TRUE(d);
  if (!d->HasMouse()) GTEST_SKIP() << "no mouse on this platform";
  ASSERT_TRUE(d->WaitsAtQuestion());
  d->MoveMouse(kNoColumn, kNoRow);
  EXPECT_TRUE(d->Shows(WithPointer(QuestionScreen(2), kNoColumn, kNoRow)));
  // Over the frame's border the highlight stays where it is; the pointer
  // moves on and gives the cell it left its colours back.
  d->MoveMouse(15, 11);
  EXPECT_TRUE(d->Shows(WithPointer(QuestionScreen(2), 15, 11)));
  // Over the shadow the pointer inverts the black block: it shows white.
  d->MoveMouse(40, 14);
  EXPECT_TRUE(d->Shows(WithPointer(QuestionScreen(2), 40, 14)));
  EXPECT_EQ(d->CellAt(40, 14).bg, Colour::White);
  d->Type(UserKey::Escape);
  EXPECT_TRUE(EndsAsNoDoes(*d));
}

TEST(Mouse, LeftClickOnYesUninstallsAndALeftClickEndsTheNotice) {
  auto d = StartScenario();
  ASSERT_TRUE(d);
  if (!d->HasMouse()) GTEST_SKIP() << "no mouse on this platform";
  ASSERT_TRUE(d->WaitsAtQuestion());
  d->Click(kYesColumn, kYesRow, UserButton::Left);
  // The completion notice inverts the cell under the pointer before it
  // waits; the click that answered the question must not end it too.
  ASSERT_TRUE(d->Shows(WithPointer(CompletionScreen(), kYesColumn, kYesRow)));
  EXPECT_TRUE(d->FilesAre(Outcome::Uninstalled));
  EXPECT_TRUE(d->Running()) << "the notice did not wait";
  d->Click(30, 11, UserButton::Left);
  EXPECT_TRUE(EndsAsAnswered(*d, Outcome::Uninstalled));
}

TEST(Mouse, ALeftClickOnNoAnswersNoEvenWhenItsReportIsTheFirstToNameItsCell) {
  // The pointer has never been reported on "No" before the press: it
  // rested there before the program started, or the move came in the same
  // read as the press. And moved there first, as a person does.
  struct Case {
    const char* what;
    bool movedFirst;
    FirstClick form;
  };
  const Case cases[] = {
      {"moved there first", true, FirstClick::PressAndRelease},
      {"press and release", false, FirstClick::PressAndRelease},
      {"press alone", false, FirstClick::PressAlone},
      {"move and press in one write", false, FirstClick::MoveAndPressInOneWrite},
      {"X10 report", false, FirstClick::X10Report},
      {"with Shift", false, FirstClick::WithShift},
      {"with Ctrl", false, FirstClick::WithCtrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = StartScenario();
    ASSERT_TRUE(d);
    if (!d->HasMouse()) GTEST_SKIP() << "no mouse on this platform";
    ASSERT_TRUE(d->WaitsAtQuestion());
    if (c.movedFirst) {
      d->Click(kNoColumn, kNoRow, UserButton::Left);
    } else if (!d->ClickFirstNaming(kNoColumn, kNoRow, c.form)) {
      continue;  // no such report on this platform
    }
    EXPECT_TRUE(EndsAsNoDoes(*d));
  }
}

TEST(Mouse, DownThenEnterWithThePointerRestingOnYesAnswersNo) {
  auto d = StartScenario();
  ASSERT_TRUE(d);
  if (!d->HasMouse()) GTEST_SKIP() << "no mouse on this platform";
  ASSERT_TRUE(d->WaitsAtQuestion());
  d->MoveMouse(kYesColumn, kYesRow);
  ASSERT_TRUE(d->Shows(WithPointer(QuestionScreen(1), kYesColumn, kYesRow)));
  d->Type(UserKey::Down);
  ASSERT_TRUE(d->Shows(WithPointer(QuestionScreen(2), kYesColumn, kYesRow)))
      << "the pointer at rest leaves the key's choice";
  d->Type(UserKey::Enter);
  EXPECT_TRUE(EndsAsNoDoes(*d));
}

TEST(Mouse, LeftClickOffTheItemsAnswersNothingAndAClickOnNoStillDoes) {
  auto d = StartScenario();
  ASSERT_TRUE(d);
  if (!d->HasMouse()) GTEST_SKIP() << "no mouse on this platform";
  ASSERT_TRUE(d->WaitsAtQuestion());
  // The green background, the box's title, its border, its shadow.
  for (const auto& cell : {std::pair<int, int>{kBackgroundColumn, kBackgroundRow}, {30, 10}, {15, 11}, {64, 12}}) {
    d->Click(cell.first, cell.second, UserButton::Left);
  }
  ASSERT_TRUE(d->Shows(WithPointer(QuestionScreen(1), 64, 12)));
  EXPECT_TRUE(d->Running());
  d->Click(kNoColumn, kNoRow, UserButton::Left);
  EXPECT_TRUE(EndsAsNoDoes(*d));
}

TEST(Mouse, RightClickCancelsWherever) {
  struct Case {
    const char* what;
    int column;
    int row;
  };
  const Case cases[] = {{"on Yes", kYesColumn, kYesRow}, {"outside the box", kBackgroundColumn, kBackgroundRow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = StartScenario();
    ASSERT_TRUE(d);
    if (!d->HasMouse()) GTEST_SKIP() << "no mouse on this platform";
    ASSERT_TRUE(d->WaitsAtQuestion());
    d->Click(c.column, c.row, UserButton::Right);
    EXPECT_TRUE(EndsAsNoDoes(*d));
  }
}

// Input that is no deliberate answer: a click made while the question was
// still growing, or pressed then and let go once it waits, keys typed before
// it showed, an Enter held down since the shell, a left click off the
// items, the click that focuses the window, pasted text. None of them may
// answer Yes, which is highlighted from the start; afterwards a deliberate
// Enter still does.

// The question's first, small box of the growing animation.
bool AnimationRuns(const ShownScreen& s) { return s.ShownCellAt(36, 10).ch == U'╔' && s.ShownCellAt(15, 10).ch != U'╔'; }

struct ConsentCase {
  const char* name;
  int pointerColumn, pointerRow;  // where the input left the pointer; 0 for nowhere
  // Called as soon as the program runs; false when the platform cannot
  // send that input.
  bool (*send)(ScenarioDriver& d);
};

void PrintTo(const ConsentCase& c, std::ostream* out) { *out << c.name; }

// Enter as a key held down sends it: 30 a second, here from the start for
// 1.5 s, well into the time the question waits.
bool HoldEnter(ScenarioDriver& d) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto next = start; next < start + std::chrono::milliseconds(1500); next += std::chrono::milliseconds(33)) {
    d.Type(UserKey::Enter);
    // Reading the screen meanwhile keeps the program's output flowing.
    d.WaitFor([next](const ShownScreen&) { return Clock::now() >= next; });
  }
  return true;
}

// Pressed while the question grows; let go once it waits.
bool PressDuringTheAnimationAndLetGoOnceItWaits(ScenarioDriver& d, int column, int row) {
  if (!d.HasMouse()) return false;
  EXPECT_TRUE(d.WaitFor(AnimationRuns)) << d.Dump();
  d.MoveMouse(column, row);
  d.Press(UserButton::Left);
  EXPECT_TRUE(d.Shows(WithPointer(QuestionScreen(1), column, row)));
  d.Release(UserButton::Left);
  return true;
}

const ConsentCase kConsentCases[] = {
    {"ClickDuringTheAnimation", kBackgroundColumn, kBackgroundRow,
     [](ScenarioDriver& d) {
       if (!d.HasMouse()) return false;
       EXPECT_TRUE(d.WaitFor(AnimationRuns)) << d.Dump();
       d.Click(kBackgroundColumn, kBackgroundRow, UserButton::Left);
       return true;
     }},
    {"ClickOnYesPressedDuringTheAnimationAndLetGoOnceTheQuestionWaits", kYesColumn, kYesRow,
     [](ScenarioDriver& d) { return PressDuringTheAnimationAndLetGoOnceItWaits(d, kYesColumn, kYesRow); }},
    {"ClickOnTheBackgroundPressedDuringTheAnimationAndLetGoOnceTheQuestionWaits", kBackgroundColumn,
     kBackgroundRow,
     [](ScenarioDriver& d) { return PressDuringTheAnimationAndLetGoOnceItWaits(d, kBackgroundColumn, kBackgroundRow); }},
    {"LeftClickOnTheBackground", kBackgroundColumn, kBackgroundRow,
     [](ScenarioDriver& d) {
       if (!d.HasMouse()) return false;
       EXPECT_TRUE(d.WaitsAtQuestion());
       d.Click(kBackgroundColumn, kBackgroundRow, UserButton::Left);
       return true;
     }},
    {"LeftClickOnTheQuestionsTitle", 30, 10,
     [](ScenarioDriver& d) {
       if (!d.HasMouse()) return false;
       EXPECT_TRUE(d.WaitsAtQuestion());
       d.Click(30, 10, UserButton::Left);
       return true;
     }},
    {"EnterHeldDownFromBeforeTheStart", 0, 0, HoldEnter},
    {"EnterTypedBeforeTheStartAndDuringTheAnimation", 0, 0,
     [](ScenarioDriver& d) {
       d.Type(UserKey::Enter);
       EXPECT_TRUE(d.WaitFor(AnimationRuns)) << d.Dump();
       d.Type(UserKey::Enter);
       return true;
     }},
    {"ClickThatFocusesTheWindow", kBackgroundColumn, kBackgroundRow,
     [](ScenarioDriver& d) {
       if (!d.HasMouse()) return false;
       EXPECT_TRUE(d.WaitsAtQuestion());
       d.GiveFocus();
       d.Click(kBackgroundColumn, kBackgroundRow, UserButton::Left);
       return true;
     }},
    {"PasteHoldingLineEnds", 0, 0,
     [](ScenarioDriver& d) {
       EXPECT_TRUE(d.WaitsAtQuestion());
       return d.Paste(U"y\r\n\r");
     }},
};

class Consent : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(Consent, StrayInputLeavesTheQuestionWaitingAndOnlyADeliberateEnterUninstalls) {
  const ConsentCase& c = GetParam();
  auto d = StartScenario();
  ASSERT_TRUE(d);
  if (!c.send(*d)) GTEST_SKIP() << "this platform cannot send that input";
  if (HasFailure()) return;

  // The question waits: keys still move the highlight, so everything sent
  // before them has been read and none of it answered.
  ASSERT_TRUE(d->Shows(WithPointer(QuestionScreen(1), c.pointerColumn, c.pointerRow)));
  d->Type(UserKey::Down);
  ASSERT_TRUE(d->Shows(WithPointer(QuestionScreen(2), c.pointerColumn, c.pointerRow)));
  d->Type(UserKey::Up);
  ASSERT_TRUE(d->Shows(WithPointer(QuestionScreen(1), c.pointerColumn, c.pointerRow)));
  EXPECT_TRUE(d->Running());
  EXPECT_TRUE(d->FilesAre(Outcome::Untouched));

  d->Type(UserKey::Enter);
  ASSERT_TRUE(d->Shows(WithPointer(CompletionScreen(), c.pointerColumn, c.pointerRow)));
  EXPECT_TRUE(d->FilesAre(Outcome::Uninstalled));
  d->TypeText("x");
  EXPECT_TRUE(d->EndsWithStatus(0));
  EXPECT_TRUE(d->GivenBack());
}

INSTANTIATE_TEST_SUITE_P(Inputs, Consent, ::testing::ValuesIn(kConsentCases),
                         [](const ::testing::TestParamInfo<ConsentCase>& info) { return std::string(info.param.name); });

TEST(RunTimeStop, MissingGameStopsWithStatus2AndItsLineOnTheScreenAsThePcWroteIt) {
  auto d = StartScenario({false, {}, true});
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->WaitsAtQuestion());
  d->Type(UserKey::Enter);
  ASSERT_TRUE(d->EndsWithStatus(2));
  // Standard output is the screen: the line starts where the cursor was,
  // after the notice's bottom shadow (row 13, columns 22-41), white on the
  // green it is written over, goes on to row 14 after column 80 and ends
  // with a line end: the shell's prompt comes on row 15. Apart from it the
  // screen stays as the stop left it: the progress notice.
  std::string line = StopLine(2, "RunUninstall locking", "DOOM2.EXE");
  line.resize(line.size() - std::string_view("\r\n").size());
  ExpectedScreen expected = StartScreen();
  PutProgressNotice(&expected);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const int at = 41 + static_cast<int>(i);
    expected.At(at % 80 + 1, 13 + at / 80) = ExpectedCell{static_cast<char32_t>(line[i]), Colour::White, Colour::Green};
  }
  EXPECT_TRUE(d->ShowsNow(expected));
  EXPECT_EQ(d->CursorColumn(), 1) << d->Dump();
  EXPECT_EQ(d->CursorRow(), 15) << d->Dump();
  EXPECT_TRUE(d->GivenBack());
  EXPECT_TRUE(d->FilesAre(Outcome::Untouched));
  EXPECT_FALSE(d->GameHas("DOOM2.EXE"));
}

}  // namespace
}  // namespace e2e
