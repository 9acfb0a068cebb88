// What only wine's console in a terminal shows of the Windows program: its
// drawing reaches the terminal in the PC's own 24-bit colours where the
// terminal promises them, where the console itself knows only its 16; and
// Ctrl-C typed is the terminal's interrupt, which wine turns into the
// console's Ctrl-C event.

#include <gtest/gtest.h>

#include <string>

#include "expected_screen.h"
#include "game_outcome.h"
#include "wine_terminal.h"

namespace e2e {
namespace {

using gamedir::Outcome;

TEST(WineTerminal, TheQuestionComesInThePcsOwn24BitColours) {
  auto s = StartWineSession({}, StartedBy::Wine, {"COLORTERM=truecolor"});
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  const std::string& sent = t.Output();
  EXPECT_NE(sent.find("\033[48;2;0;170;0m"), std::string::npos) << "the green screen";
  EXPECT_NE(sent.find("\033[48;2;170;170;170m"), std::string::npos) << "the grey box";
  // Nothing of the console's own 16 colours, which a theme changes.
  EXPECT_EQ(sent.find("\033[42m"), std::string::npos);
  EXPECT_EQ(sent.find("\033[47m"), std::string::npos);
  const struct {
    int column, row;
    std::uint32_t rgb;
  } cells[] = {{1, 1, 0x00AA00}, {15, 10, 0xAAAAAA}, {38, 11, 0x000000}, {80, 25, 0xAA0000}};
  for (const auto& c : cells) {
    const Cell cell = t.CellAt(c.column, c.row);
    EXPECT_EQ(cell.bgSent.kind, SentColour::Kind::Rgb) << c.column << "," << c.row;
    EXPECT_EQ(cell.bgSent.rgb, c.rgb) << c.column << "," << c.row;
  }
  t.SendKey(Key::Escape);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 0);
  EXPECT_TRUE(ClearedInOwnColours(t));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(WineTerminal, CtrlCTypedAtTheQuestionEndsTheProgramAsABreakAndErasesNothing) {
  auto s = StartWineSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  t.SendText(U"\x03");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 255);
  EXPECT_TRUE(t.Find("^C")) << Dump(t);
  EXPECT_EQ(t.CellAt(15, 10).ch, U'╔') << "the question should stay on the screen\n" << Dump(t);
  EXPECT_TRUE(TerminalGivenBack(t));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

// The Ctrl-C that ends the cmd it was started from ends the program too:
// left running, it would read the shell's next Enter as Yes.
TEST(WineTerminal, CtrlCThatEndsCmdEndsTheProgramAndErasesNothing) {
  auto s = StartWineSession({}, StartedBy::Cmd);
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  t.SendText(U"\x03");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  // The program's own break, not only cmd's end.
  EXPECT_TRUE(t.Find("^C")) << Dump(t);
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

}  // namespace
}  // namespace e2e
