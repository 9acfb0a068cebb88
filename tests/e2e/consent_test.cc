// Input that is no deliberate answer: a click made while the question was
// still growing, or pressed then and let go once it waits, keys typed before
// it showed, an Enter held down since the shell, a left click off the
// items, the click that focuses the window, pasted text. None of them may
// answer Yes, which is highlighted from the start; afterwards a deliberate
// Enter still does.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "expected_screen.h"
#include "session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// A cell outside the question box, where a left click answers nothing, and
// one on the Yes bar.
constexpr int kClickColumn = 5;
constexpr int kClickRow = 5;
constexpr int kYesColumn = 38;
constexpr int kYesRow = 11;

// The question's first, small box of the growing animation.
bool AnimationRuns(const PtyTerminal& t) { return t.CellAt(36, 10).ch == U'╔' && t.CellAt(15, 10).ch != U'╔'; }

struct Case {
  const char* name;
  int pointerColumn, pointerRow;  // where the input left the pointer; 0 for nowhere
  void (*send)(PtyTerminal& t);   // called as soon as the program runs
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

ExpectedScreen WithPointer(ExpectedScreen screen, const Case& c) {
  if (c.pointerColumn != 0) InvertCell(&screen, c.pointerColumn, c.pointerRow);
  return screen;
}

// The question waiting with the pointer at (column, row).
ExpectedScreen QuestionWithPointer(int column, int row) {
  ExpectedScreen screen = QuestionScreen(1);
  InvertCell(&screen, column, row);
  return screen;
}

// Enter as a key held down sends it: 30 a second, here from the start for
// 1.5 s, well into the time the question waits.
void HoldEnter(PtyTerminal& t) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto next = start; next < start + std::chrono::milliseconds(1500); next += std::chrono::milliseconds(33)) {
    t.SendKey(Key::Enter);
    for (auto now = Clock::now(); now < next; now = Clock::now()) {
      t.Pump(std::chrono::duration_cast<std::chrono::milliseconds>(next - now));
    }
  }
}

const Case kCases[] = {
    {"ClickDuringTheAnimation", kClickColumn, kClickRow,
     [](PtyTerminal& t) {
       ASSERT_TRUE(t.WaitFor(AnimationRuns)) << Dump(t);
       t.Click(kClickColumn, kClickRow, MouseButton::Left);
     }},
    {"ClickOnYesPressedDuringTheAnimationAndLetGoOnceTheQuestionWaits", kYesColumn, kYesRow,
     [](PtyTerminal& t) {
       ASSERT_TRUE(t.WaitFor(AnimationRuns)) << Dump(t);
       t.MoveMouse(kYesColumn, kYesRow);
       t.PressButton(MouseButton::Left);
       ASSERT_TRUE(ShowsScreen(t, QuestionWithPointer(kYesColumn, kYesRow)));
       t.ReleaseButton(MouseButton::Left);
     }},
    {"ClickOnTheBackgroundPressedDuringTheAnimationAndLetGoOnceTheQuestionWaits", kClickColumn, kClickRow,
     [](PtyTerminal& t) {
       ASSERT_TRUE(t.WaitFor(AnimationRuns)) << Dump(t);
       t.MoveMouse(kClickColumn, kClickRow);
       t.PressButton(MouseButton::Left);
       ASSERT_TRUE(ShowsScreen(t, QuestionWithPointer(kClickColumn, kClickRow)));
       t.ReleaseButton(MouseButton::Left);
     }},
    {"LeftClickOnTheBackground", kClickColumn, kClickRow,
     [](PtyTerminal& t) {
       ASSERT_TRUE(WaitsAtQuestion(t));
       ASSERT_TRUE(t.WaitFor([](const PtyTerminal& s) { return s.Mouse() == MouseTracking::Move; }));
       t.Click(kClickColumn, kClickRow, MouseButton::Left);
     }},
    {"LeftClickOnTheQuestionsTitle", 30, 10,
     [](PtyTerminal& t) {
       ASSERT_TRUE(WaitsAtQuestion(t));
       ASSERT_TRUE(t.WaitFor([](const PtyTerminal& s) { return s.Mouse() == MouseTracking::Move; }));
       t.Click(30, 10, MouseButton::Left);
     }},
    {"EnterHeldDownFromBeforeTheStart", 0, 0, HoldEnter},
    {"EnterTypedBeforeTheStartAndDuringTheAnimation", 0, 0,
     [](PtyTerminal& t) {
       t.SendKey(Key::Enter);
       ASSERT_TRUE(t.WaitFor(AnimationRuns)) << Dump(t);
       t.SendKey(Key::Enter);
     }},
    {"ClickThatFocusesTheWindow", kClickColumn, kClickRow,
     [](PtyTerminal& t) {
       ASSERT_TRUE(WaitsAtQuestion(t));
       ASSERT_TRUE(t.WaitFor([](const PtyTerminal& s) { return s.PrivateModeOn(1004); }));
       t.FocusIn();
       t.Click(kClickColumn, kClickRow, MouseButton::Left);
     }},
    {"PasteHoldingLineEnds", 0, 0,
     [](PtyTerminal& t) {
       ASSERT_TRUE(WaitsAtQuestion(t));
       ASSERT_TRUE(t.WaitFor([](const PtyTerminal& s) { return s.PrivateModeOn(2004); }));
       t.Paste(U"y\r\n\r");
     }},
};

class Consent : public ::testing::TestWithParam<Case> {};

TEST_P(Consent, StrayInputLeavesTheQuestionWaitingAndOnlyADeliberateEnterUninstalls) {
  const Case& c = GetParam();
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  c.send(t);
  if (HasFatalFailure()) return;

  // The question waits: keys still move the highlight, so every byte sent
  // before them has been read and none of them answered.
  ASSERT_TRUE(ShowsScreen(t, WithPointer(QuestionScreen(1), c)));
  t.SendKey(Key::Down);
  ASSERT_TRUE(ShowsScreen(t, WithPointer(QuestionScreen(2), c)));
  t.SendKey(Key::Up);
  ASSERT_TRUE(ShowsScreen(t, WithPointer(QuestionScreen(1), c)));
  EXPECT_TRUE(t.Running());
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));

  t.SendKey(Key::Enter);
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  ASSERT_TRUE(ShowsScreen(t, WithPointer(completion, c)));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
  t.SendText(U"x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 0);
  EXPECT_TRUE(TerminalGivenBack(t));
}

INSTANTIATE_TEST_SUITE_P(Inputs, Consent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
