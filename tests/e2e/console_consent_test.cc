// Input that is no deliberate answer, in a Windows console: a click made
// while the question was still growing, keys typed before it showed (before
// the program even started), the click that gives the window the focus.
// None of them may answer Yes, which is highlighted from the start;
// afterwards a deliberate Enter still does.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console_session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// A cell outside the question box: a left click there would still answer
// with the highlighted item, and keys can move the highlight under it.
constexpr int kClickColumn = 5;
constexpr int kClickRow = 5;

// The question's first, small box of the growing animation.
bool AnimationRuns(const ConsoleWindow& w) {
  return w.ShownCellAt(36, 10).ch == U'╔' && w.ShownCellAt(15, 10).ch != U'╔';
}

struct Case {
  const char* name;
  bool pointerShown;               // the input left the pointer at the click's cell
  void (*send)(ConsoleWindow& w);  // called as soon as the program runs
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

ExpectedScreen WithPointer(ExpectedScreen screen, bool shown) {
  if (shown) InvertCell(&screen, kClickColumn, kClickRow);
  return screen;
}

const Case kCases[] = {
    {"ClickDuringTheAnimation", true,
     [](ConsoleWindow& w) {
       ASSERT_TRUE(w.WaitFor(AnimationRuns)) << w.Dump();
       w.Click(kClickColumn, kClickRow, ConsoleButton::Left);
     }},
    {"EnterTypedBeforeTheStartAndDuringTheAnimation", false,
     [](ConsoleWindow& w) {
       w.SendKey(ConsoleKey::Enter);
       ASSERT_TRUE(w.WaitFor(AnimationRuns)) << w.Dump();
       w.SendKey(ConsoleKey::Enter);
     }},
    {"ClickThatFocusesTheWindow", true,
     [](ConsoleWindow& w) {
       ASSERT_TRUE(WaitsAtQuestion(w));
       w.GiveFocus();
       w.Click(kClickColumn, kClickRow, ConsoleButton::Left);
     }},
};

class ConsoleConsent : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleConsent, StrayInputLeavesTheQuestionWaitingAndOnlyADeliberateEnterUninstalls) {
  const Case& c = GetParam();
  auto s = StartConsoleSession();
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  c.send(w);
  if (HasFatalFailure()) return;

  // The question waits: keys still move the highlight, so every record sent
  // before them has been read and none of them answered.
  ASSERT_TRUE(ShowsScreen(w, WithPointer(QuestionScreen(1), c.pointerShown)));
  w.SendKey(ConsoleKey::Down);
  ASSERT_TRUE(ShowsScreen(w, WithPointer(QuestionScreen(2), c.pointerShown)));
  w.SendKey(ConsoleKey::Up);
  ASSERT_TRUE(ShowsScreen(w, WithPointer(QuestionScreen(1), c.pointerShown)));
  EXPECT_TRUE(w.Running());
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));

  w.SendKey(ConsoleKey::Enter);
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  ASSERT_TRUE(ShowsScreen(w, WithPointer(completion, c.pointerShown)));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
  w.SendText("x");
  ASSERT_TRUE(w.WaitForExit()) << w.Dump();
  EXPECT_EQ(w.ExitCode(), 0u);
  EXPECT_TRUE(ConsoleGivenBack(w));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConsoleConsent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
