// The uninstaller driven by the mouse through the terminal's mouse reports:
// libvterm encodes each move and button for the tracking mode the program
// asked for, as a terminal emulator does.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expected_screen.h"
#include "session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// The question is up and the terminal reports every mouse move.
::testing::AssertionResult WaitsAtQuestionWithMouse(PtyTerminal& t) {
  const ::testing::AssertionResult question = WaitsAtQuestion(t);
  if (!question) return question;
  if (!t.WaitFor([](const PtyTerminal& s) { return s.Mouse() == MouseTracking::Move; })) {
    return ::testing::AssertionFailure() << "mouse reporting of every move is not on";
  }
  return ::testing::AssertionSuccess();
}

// The program ends as No or Esc end it: status 0 on the black screen, the
// terminal given back, no file touched.
::testing::AssertionResult EndsAsNoDoes(Session& s) {
  PtyTerminal& t = *s.terminal;
  if (!t.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << Dump(t);
  if (t.Status().ShellStatus() != 0) return ::testing::AssertionFailure() << "status " << t.Status().ShellStatus();
  for (const auto& holds : {ShowsScreen(t, EndScreen(), std::chrono::milliseconds(0)), TerminalGivenBack(t),
                            FilesAre(s, Outcome::Untouched)}) {
    if (!holds) return holds;
  }
  return ::testing::AssertionSuccess();
}

TEST(Mouse, MovingOntoNoMovesTheHighlightAndShowsThePointerInverted) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
  t.MoveMouse(39, 12);  // the "o" of "No"
  ExpectedScreen onNo = QuestionScreen(2);
  InvertCell(&onNo, 39, 12);
  EXPECT_TRUE(ShowsScreen(t, onNo));
  // Over the frame's border the highlight stays where it is; the pointer
  // moves on and gives the cell it left its colours back.
  t.MoveMouse(15, 11);
  ExpectedScreen onBorder = QuestionScreen(2);
  InvertCell(&onBorder, 15, 11);
  EXPECT_TRUE(ShowsScreen(t, onBorder));
  // Over the shadow the pointer inverts the black block: it shows white.
  t.MoveMouse(40, 14);
  ExpectedScreen onShadow = QuestionScreen(2);
  InvertCell(&onShadow, 40, 14);
  EXPECT_TRUE(ShowsScreen(t, onShadow));
  EXPECT_EQ(t.CellAt(40, 14).bg, Colour::White);
  t.SendKey(Key::Escape);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 0);
  EXPECT_TRUE(TerminalGivenBack(t));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(Mouse, LeftClickOnYesUninstallsAndALeftClickEndsTheNotice) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
  t.Click(38, 11, MouseButton::Left);
  // The completion notice inverts the cell under the pointer before it
  // waits; the click that answered the question must not end it too.
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  InvertCell(&completion, 38, 11);
  ASSERT_TRUE(ShowsScreen(t, completion));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
  EXPECT_TRUE(t.Running()) << "the notice did not wait";
  t.Click(30, 11, MouseButton::Left);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 0);
  EXPECT_TRUE(ShowsScreen(t, EndScreen(), std::chrono::milliseconds(0)));
  EXPECT_TRUE(TerminalGivenBack(t));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
}

std::string Sgr(int code, const char* at, char final = 'M') { return "\x1b[<" + std::to_string(code) + ";" + at + final; }
std::string X10(int code) { return std::string("\x1b[M") + char(32 + code) + char(32 + 39) + char(32 + 12); }

TEST(Mouse, AClickOnNoWhoseReportIsTheFirstToNameItsCellAnswersNo) {
  // The pointer has never been reported on "No" (39, 12) before the press:
  // it rested there before the program started, or the move came in the
  // same read as the press.
  struct Case {
    const char* what;
    std::string bytes;
  };
  const char* no = "39;12";
  const Case cases[] = {
      {"press and release", Sgr(0, no) + Sgr(0, no, 'm')},
      {"press alone", Sgr(0, no)},
      {"move and press in one write", Sgr(35, no) + Sgr(0, no) + Sgr(0, no, 'm')},
      {"X10 report", X10(0) + X10(3)},
      {"with Shift", Sgr(4, no) + Sgr(4, no, 'm')},
      {"with Ctrl", Sgr(16, no) + Sgr(16, no, 'm')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartSession();
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
    t.SendBytes(c.bytes);
    EXPECT_TRUE(EndsAsNoDoes(*s));
  }
}

TEST(Mouse, AFastDragFromNoToYesAnswersNo) {
  // The press on "No" (39, 12) and the motion onto "Yes" (38, 11) after it
  // come in one read, or the press alone first.
  struct Case {
    const char* what;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"press and motion in one write, pointer new to No",
       {Sgr(0, "39;12") + Sgr(32, "39;11") + Sgr(32, "38;11") + Sgr(0, "38;11", 'm')}},
      {"pointer on No first", {Sgr(35, "39;12"), Sgr(0, "39;12") + Sgr(32, "38;11") + Sgr(0, "38;11", 'm')}},
      {"press, then the drag and release", {Sgr(35, "39;12"), Sgr(0, "39;12"), Sgr(32, "38;11") + Sgr(0, "38;11", 'm')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartSession();
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
    for (const std::string& bytes : c.writes) t.SendBytes(bytes);
    EXPECT_TRUE(EndsAsNoDoes(*s));
  }
}

TEST(Mouse, DownThenEnterWithThePointerRestingOnYesAnswersNo) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
  t.MoveMouse(38, 11);
  ExpectedScreen onYes = QuestionScreen(1);
  InvertCell(&onYes, 38, 11);
  ASSERT_TRUE(ShowsScreen(t, onYes));
  t.SendKey(Key::Down);
  ExpectedScreen no = QuestionScreen(2);
  InvertCell(&no, 38, 11);
  ASSERT_TRUE(ShowsScreen(t, no)) << "the pointer at rest leaves the key's choice";
  t.SendKey(Key::Enter);
  EXPECT_TRUE(EndsAsNoDoes(*s));
}

TEST(Mouse, LeftClickOffTheItemsAnswersNothingAndAClickOnNoStillDoes) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
  // The green background, the box's title, its border, its shadow.
  for (const auto& cell : {std::pair<int, int>{5, 5}, {30, 10}, {15, 11}, {64, 12}}) {
    t.Click(cell.first, cell.second, MouseButton::Left);
  }
  ExpectedScreen waiting = QuestionScreen(1);
  InvertCell(&waiting, 64, 12);
  ASSERT_TRUE(ShowsScreen(t, waiting));
  EXPECT_TRUE(t.Running());
  t.Click(39, 12, MouseButton::Left);
  EXPECT_TRUE(EndsAsNoDoes(*s));
}

TEST(Mouse, RightClickCancelsWherever) {
  struct Case {
    const char* what;
    int column;
    int row;
  };
  const Case cases[] = {{"on Yes", 38, 11}, {"outside the box", 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartSession();
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
    t.Click(c.column, c.row, MouseButton::Right);
    EXPECT_TRUE(EndsAsNoDoes(*s));
  }
}

}  // namespace
}  // namespace e2e
