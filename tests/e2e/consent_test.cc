// Input that is no deliberate answer: a click made while the question was
// still growing, keys typed before it showed, the click that focuses the
// window, pasted text. None of them may answer Yes, which is highlighted
// from the start; afterwards a deliberate Enter still does.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "expected_screen.h"
#include "session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// A cell outside the question box: a left click there would still answer
// with the highlighted item, and keys can move the highlight under it.
constexpr int kClickColumn = 5;
constexpr int kClickRow = 5;

// The question's first, small box of the growing animation.
bool AnimationRuns(const PtyTerminal& t) { return t.CellAt(36, 10).ch == U'╔' && t.CellAt(15, 10).ch != U'╔'; }

struct Case {
  const char* name;
  bool pointerShown;              // the input left the pointer at the click's cell
  void (*send)(PtyTerminal& t);  // called as soon as the program runs
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

ExpectedScreen WithPointer(ExpectedScreen screen, bool shown) {
  if (shown) InvertCell(&screen, kClickColumn, kClickRow);
  return screen;
}

const Case kCases[] = {
    {"ClickDuringTheAnimation", true,
     [](PtyTerminal& t) {
       ASSERT_TRUE(t.WaitFor(AnimationRuns)) << Dump(t);
       t.Click(kClickColumn, kClickRow, MouseButton::Left);
     }},
    {"EnterTypedBeforeTheStartAndDuringTheAnimation", false,
     [](PtyTerminal& t) {
       t.SendKey(Key::Enter);
       ASSERT_TRUE(t.WaitFor(AnimationRuns)) << Dump(t);
       t.SendKey(Key::Enter);
     }},
    {"ClickThatFocusesTheWindow", true,
     [](PtyTerminal& t) {
       ASSERT_TRUE(WaitsAtQuestion(t));
       ASSERT_TRUE(t.WaitFor([](const PtyTerminal& s) { return s.PrivateModeOn(1004); }));
       t.FocusIn();
       t.Click(kClickColumn, kClickRow, MouseButton::Left);
     }},
    {"PasteHoldingLineEnds", false,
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
  ASSERT_TRUE(ShowsScreen(t, WithPointer(QuestionScreen(1), c.pointerShown)));
  t.SendKey(Key::Down);
  ASSERT_TRUE(ShowsScreen(t, WithPointer(QuestionScreen(2), c.pointerShown)));
  t.SendKey(Key::Up);
  ASSERT_TRUE(ShowsScreen(t, WithPointer(QuestionScreen(1), c.pointerShown)));
  EXPECT_TRUE(t.Running());
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));

  t.SendKey(Key::Enter);
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  ASSERT_TRUE(ShowsScreen(t, WithPointer(completion, c.pointerShown)));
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
