// The real uninstqz.exe in a Windows console, driven from the keyboard, with
// its screens read back from the console's buffer and the game directory
// checked afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console_session.h"
#include "support/stop_line.h"

namespace e2e {
namespace {

using gamedir::Outcome;

constexpr DWORD kBreakStatus = 255;

ExpectedScreen CompletionScreen() {
  ExpectedScreen s = StartScreen();
  PutCompletionNotice(&s);
  return s;
}

::testing::AssertionResult EndsOnClearedScreenWithStatus0(ConsoleWindow& w) {
  if (!w.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << w.Dump();
  if (w.ExitCode() != 0) return ::testing::AssertionFailure() << "status " << w.ExitCode() << "\n" << w.Dump();
  // Cleared in the console's own colours, cursor top left.
  const ::testing::AssertionResult cleared = ClearedInOwnColours(w);
  if (!cleared) return cleared;
  return ConsoleGivenBack(w);
}

TEST(ConsoleQuestion, ShowsTheGreenScreenTitleBarAndBoxWithYesHighlighted) {
  auto s = StartConsoleSession();
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  // The console's cursor stands where the program's last write left it:
  // after the highlight bar. A frame's cells come in one write and the
  // cursor is moved after it, so a reading may catch the cells drawn and
  // the cursor not yet moved: the screen has settled once both hold in
  // one reading.
  EXPECT_TRUE(w.WaitFor([](const ConsoleWindow& now) { return now.CursorColumn() == 63 && now.CursorRow() == 11; }))
      << "the cursor stands at (" << w.CursorColumn() << "," << w.CursorRow() << ")\n"
      << w.Dump();
  EXPECT_TRUE(ShowsScreen(w, QuestionScreen(1), std::chrono::milliseconds(0)));
  EXPECT_EQ(w.ShownCellAt(77, 25).ch, U'┬');
  EXPECT_EQ(w.ShownCellAt(80, 25).bg, Colour::Red);
  EXPECT_EQ(w.ShownCellAt(38, 11).ch, U'Y');
  EXPECT_EQ(w.ShownCellAt(38, 11).bg, Colour::Black);
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(ConsoleQuestion, YesUninstallsThenTheCompletionNoticeWaitsForAKey) {
  const gamedir::Layout layouts[] = {
      {},
      {true, {}, false},                       // names in capitals
      {false, {"qz.cfg", "safeu.qz"}, false},  // read-only files stay
  };
  for (const gamedir::Layout& layout : layouts) {
    SCOPED_TRACE(layout.upperCaseNames ? "upper-case names" : layout.readOnly.empty() ? "plain" : "read-only");
    auto s = StartConsoleSession(layout);
    ASSERT_TRUE(s);
    ConsoleWindow& w = *s->window;
    ASSERT_TRUE(WaitsAtQuestion(w));
    w.SendKey(ConsoleKey::Enter);
    ASSERT_TRUE(ShowsScreen(w, CompletionScreen()));
    EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
    EXPECT_TRUE(w.Running());
    w.SendText("x");
    EXPECT_TRUE(EndsOnClearedScreenWithStatus0(w));
    EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
  }
}

TEST(ConsoleQuestion, NoAndEscChangeNothing) {
  struct Case {
    const char* what;
    std::vector<ConsoleKey> keys;
    const char* text;
  };
  const Case cases[] = {
      {"Esc", {ConsoleKey::Escape}, ""},
      {"Esc without a character, as wine sends it", {ConsoleKey::EscapeWithoutCharacter}, ""},
      {"Down then Enter", {ConsoleKey::Down, ConsoleKey::Enter}, ""},
      {"PgDn goes to No", {ConsoleKey::PageDown, ConsoleKey::Enter}, ""},
      {"capital P moves like Down", {}, "P\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartConsoleSession();
    ASSERT_TRUE(s);
    ConsoleWindow& w = *s->window;
    ASSERT_TRUE(WaitsAtQuestion(w));
    for (ConsoleKey k : c.keys) w.SendKey(k);
    w.SendText(c.text);
    EXPECT_TRUE(EndsOnClearedScreenWithStatus0(w));
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  }
}

TEST(ConsoleQuestion, DownMovesTheHighlightToNoAndOtherKeysDoNothing) {
  auto s = StartConsoleSession();
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  w.SendKey(ConsoleKey::Down);
  EXPECT_TRUE(ShowsScreen(w, QuestionScreen(2)));
  w.SendKey(ConsoleKey::Up);
  EXPECT_TRUE(ShowsScreen(w, QuestionScreen(1)));
  w.SendKey(ConsoleKey::F1);
  w.SendText("\x03");  // Ctrl-C is the key 3: ignored, and it ends nothing
  w.SendKey(ConsoleKey::Down);
  EXPECT_TRUE(ShowsScreen(w, QuestionScreen(2)));
  EXPECT_TRUE(w.Running());
  w.SendKey(ConsoleKey::Escape);
  EXPECT_TRUE(EndsOnClearedScreenWithStatus0(w));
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

TEST(ConsoleRunTimeStop, MissingGameStopsWithStatus2AndItsLineOnTheScreenAsThePcWroteIt) {
  auto s = StartConsoleSession({false, {}, true});
  ASSERT_TRUE(s);
  ConsoleWindow& w = *s->window;
  ASSERT_TRUE(WaitsAtQuestion(w));
  w.SendKey(ConsoleKey::Enter);
  ASSERT_TRUE(w.WaitForExit()) << w.Dump();
  EXPECT_EQ(w.ExitCode(), 2u);
  // Standard output is the console: the line starts where the console's
  // cursor was, after the notice's bottom shadow (row 13, columns 22-41),
  // goes on to row 14 after column 80 and ends with a line end.
  std::string line = StopLine(2, "RunUninstall locking", "DOOM2.EXE");
  line.resize(line.size() - std::string_view("\r\n").size());
  ExpectedScreen expected = StartScreen();
  PutProgressNotice(&expected);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const int at = 41 + static_cast<int>(i);
    expected.At(at % 80 + 1, 13 + at / 80) = ExpectedCell{static_cast<char32_t>(line[i]), Colour::White, Colour::Green};
  }
  EXPECT_TRUE(ShowsScreen(w, expected, std::chrono::milliseconds(0)));
  EXPECT_EQ(w.CursorColumn(), 1);
  EXPECT_EQ(w.CursorRow(), 15);
  EXPECT_TRUE(ConsoleGivenBack(w));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  EXPECT_FALSE(std::filesystem::exists(s->game / "DOOM2.EXE"));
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
