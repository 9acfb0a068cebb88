// The real uninstqz.exe in a Windows console, driven by mouse records: the
// highlight follows the pointer, the pointer shows as an inverted cell, the
// left button answers with the item under it and the right button cancels.

#include <gtest/gtest.h>

#include "console_session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// The program ends as No or Esc end it: status 0 on the cleared window,
// the console given back, no file touched.
::testing::AssertionResult EndsAsNoDoes(ConsoleSession& s) {
  ConsoleWindow& w = *s.window;
  if (!w.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << w.Dump();
  if (w.ExitCode() != 0) return ::testing::AssertionFailure() << "status " << w.ExitCode();
  for (const auto& holds : {ClearedInOwnColours(w), ConsoleGivenBack(w), FilesAre(s, Outcome::Untouched)}) {
    if (!holds) return holds;
  }
  return ::testing::AssertionSuccess();
}

TEST(ConsoleMouse, MovingOntoNoMovesTheHighlightAndShowsThePointerInverted) {
  auto s = StartConsoleSession();
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  w.MoveMouse(39, 12);  // the "o" of "No"
  ExpectedScreen onNo = QuestionScreen(2);
  InvertCell(&onNo, 39, 12);
  EXPECT_TRUE(ShowsScreen(w, onNo));
  // Over the frame's border the highlight stays where it is; the pointer
  // moves on and gives the cell it left its colours back.
  w.MoveMouse(15, 11);
  ExpectedScreen onBorder = QuestionScreen(2);
  InvertCell(&onBorder, 15, 11);
  EXPECT_TRUE(ShowsScreen(w, onBorder));
  // Over the shadow the pointer inverts the black block: it shows white.
  w.MoveMouse(40, 14);
  ExpectedScreen onShadow = QuestionScreen(2);
  InvertCell(&onShadow, 40, 14);
  EXPECT_TRUE(ShowsScreen(w, onShadow));
  EXPECT_EQ(w.ShownCellAt(40, 14).bg, Colour::White);
  w.SendKey(ConsoleKey::Escape);
  EXPECT_TRUE(EndsAsNoDoes(*s));
}

TEST(ConsoleMouse, LeftClickOnYesUninstallsAndALeftClickEndsTheNotice) {
  auto s = StartConsoleSession();
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  w.Click(38, 11, ConsoleButton::Left);
  // The completion notice inverts the cell under the pointer before it
  // waits; the click that answered the question must not end it too.
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  InvertCell(&completion, 38, 11);
  ASSERT_TRUE(ShowsScreen(w, completion));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
  EXPECT_TRUE(w.Running()) << "the notice did not wait";
  w.Click(30, 11, ConsoleButton::Left);
  ASSERT_TRUE(w.WaitForExit()) << w.Dump();
  EXPECT_EQ(w.ExitCode(), 0u);
  EXPECT_TRUE(ClearedInOwnColours(w));
  EXPECT_TRUE(ConsoleGivenBack(w));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
}

TEST(ConsoleMouse, ALeftClickOnNoAnswersNoEvenAsTheFirstRecordToNameItsCell) {
  for (const bool movedFirst : {true, false}) {
    SCOPED_TRACE(movedFirst ? "moved there first" : "the press names the cell first");
    auto s = StartConsoleSession();
    ASSERT_TRUE(s);
    ConsoleWindow& w = *s->window;
    ASSERT_TRUE(WaitsAtQuestion(w));
    w.Click(39, 12, ConsoleButton::Left, movedFirst);
    EXPECT_TRUE(EndsAsNoDoes(*s));
  }
}

TEST(ConsoleMouse, RightClickCancelsWherever) {
  struct Case {
    const char* what;
    int column;
    int row;
  };
  const Case cases[] = {{"on Yes", 38, 11}, {"outside the box", 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartConsoleSession();
    ASSERT_TRUE(s);
    ConsoleWindow& w = *s->window;
    ASSERT_TRUE(WaitsAtQuestion(w));
    w.Click(c.column, c.row, ConsoleButton::Right);
    EXPECT_TRUE(EndsAsNoDoes(*s));
  }
}

}  // namespace
}  // namespace e2e
