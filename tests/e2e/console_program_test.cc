// The real uninstqz.exe in a Windows console, where it differs from a
// terminal (the question, its keys, the mouse and stray input are the
// shared scenarios'): Ctrl-Break, standard output elsewhere, other window
// sizes, no console at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console_session.h"
#include "support/stop_line.h"

namespace e2e {
namespace {

using gamedir::Outcome;

constexpr DWORD kBreakStatus = 255;

::testing::AssertionResult EndsOnClearedScreenWithStatus0(ConsoleWindow& w) {
  if (!w.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << w.Dump();
  if (w.ExitCode() != 0) return ::testing::AssertionFailure() << "status " << w.ExitCode() << "\n" << w.Dump();
  // Cleared in the console's own colours, cursor top left.
  const ::testing::AssertionResult cleared = ClearedInOwnColours(w);
  if (!cleared) return cleared;
  return ConsoleGivenBack(w);
}

TEST(ConsoleBreak, CtrlBreakAtTheQuestionEndsWithCaretCAndStatus255) {
  auto s = StartConsoleSession();
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  w.SendKey(ConsoleKey::CtrlBreak);
  ASSERT_TRUE(w.WaitForExit()) << w.Dump();
  EXPECT_EQ(w.ExitCode(), kBreakStatus);
  // "^C" and a line end at the cursor after the highlight bar, over the
  // question that stays.
  ExpectedScreen expected = QuestionScreen(1);
  expected.Put(63, 11, U"^C", kAny, kAny);
  EXPECT_TRUE(ShowsScreen(w, expected, std::chrono::milliseconds(0)));
  EXPECT_EQ(w.CursorColumn(), 1);
  EXPECT_EQ(w.CursorRow(), 12);
  EXPECT_TRUE(ConsoleGivenBack(w));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(ConsoleRunTimeStop, WithStandardOutputElsewhereTheLineGoesThereByteForByte) {
  ConsoleLaunch launch;
  launch.outputCaptured = true;
  auto s = StartConsoleSession({false, {}, true}, launch);
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  w.SendKey(ConsoleKey::Enter);
  ASSERT_TRUE(w.WaitForExit()) << w.Dump();
  EXPECT_EQ(w.ExitCode(), 2u);
  EXPECT_EQ(w.Output(), StopLine(2, "RunUninstall locking", "DOOM2.EXE"));
  EXPECT_EQ(w.Errors(), "");
  EXPECT_FALSE(w.Find("Runtime error")) << w.Dump();
  // The progress notice stays, as the stop left it.
  ExpectedScreen expected = StartScreen();
  PutProgressNotice(&expected);
  EXPECT_TRUE(ShowsScreen(w, expected, std::chrono::milliseconds(0)));
  EXPECT_TRUE(ConsoleGivenBack(w));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(ConsoleWindowSize, OtherSizesShowTheScreenAtTheTopLeftAndKeysStillWork) {
  struct Case {
    int columns;
    int rows;
  };
  for (const Case& c : {Case{100, 30}, Case{60, 20}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    ConsoleLaunch launch;
    launch.columns = c.columns;
    launch.rows = c.rows;
    auto s = StartConsoleSession({}, launch);
    ASSERT_TRUE(s);
    ConsoleWindow& w = *s->window;
    // Smaller: what fits. Larger: blanks in the console's own colours
    // around the screen.
    ASSERT_TRUE(ShowsScreen(w, QuestionScreen(1)));
    for (int r = 1; r <= w.ShownRows(); ++r) {
      for (int col = 1; col <= w.ShownColumns(); ++col) {
        if (col <= ExpectedScreen::kColumns && r <= ExpectedScreen::kRows) continue;
        ASSERT_EQ(w.AttributeAt(col, r), ConsoleWindow::kOwnAttribute) << "(" << col << "," << r << ")";
      }
    }
    w.SendKey(ConsoleKey::Down);
    EXPECT_TRUE(ShowsScreen(w, QuestionScreen(2)));
    w.SendKey(ConsoleKey::Enter);
    EXPECT_TRUE(EndsOnClearedScreenWithStatus0(w));
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  }
}

TEST(ConsoleNone, WithoutAConsoleItSaysSoInOneLineAndEndsWithStatus1) {
  ConsoleLaunch launch;
  launch.withoutConsole = true;
  auto s = StartConsoleSession({}, launch);
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(w.WaitForExit());
  EXPECT_EQ(w.ExitCode(), 1u);
  EXPECT_EQ(w.Output(), "");
  ASSERT_FALSE(w.Errors().empty());
  EXPECT_EQ(w.Errors().find('\n'), w.Errors().size() - 1) << w.Errors();
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  // The console the tests hold was never touched.
  EXPECT_TRUE(ClearedInOwnColours(w));
  EXPECT_TRUE(ConsoleGivenBack(w));
}

}  // namespace
}  // namespace e2e
