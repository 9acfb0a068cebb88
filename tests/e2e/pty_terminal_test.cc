// The harness itself, tried on small shell programs: if it misreads colours,
// drops replies or misses a mode change, every end-to-end verdict is wrong.

#include "pty_terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace e2e {
namespace {

// The scripts run under bash because several use forms a plain sh need not have, such as read -d
// and the ${k//...} substitution. A failed launch is reported here with its reason, and the caller
// then gets nullptr.
std::unique_ptr<PtyTerminal> RunShell(const std::string& script, int columns = 80, int rows = 25) {
  LaunchOptions options;
  options.program = "/bin/bash";
  options.arguments = {"-c", script};
  options.columns = columns;
  options.rows = rows;
  std::string error;
  auto terminal = PtyTerminal::Launch(options, &error);
  EXPECT_NE(terminal, nullptr) << error;
  return terminal;
}

TEST(PtyTerminal, ReadsSgrColoursBackAsPcColourNumbers) {
  struct Case {
    const char* sgr;
    int fg;
    int bg;
    bool blink;
  };
  // PC colour numbers run blue, green, cyan, red; ANSI's run red, green,
  // yellow, blue.
  const Case cases[] = {
      {"30;40", 0, 0, false},  {"34;44", 1, 1, false},  {"32;42", 2, 2, false},  {"36;46", 3, 3, false},
      {"31;41", 4, 4, false},  {"35;45", 5, 5, false},  {"33;43", 6, 6, false},  {"37;47", 7, 7, false},
      {"90;41", 8, 4, false},  {"94;42", 9, 2, false},  {"92;43", 10, 6, false}, {"96;44", 11, 1, false},
      {"91;45", 12, 5, false}, {"95;46", 13, 3, false}, {"93;47", 14, 7, false}, {"97;40", 15, 0, false},
      {"97;44;5", 15, 1, true}, {"0", 7, 0, false},
  };
  // Prints one X per case on row 1, so case n stands in column n. The leading "0;" resets the
  // attributes first; without it the blink or brightness of one case would carry into the next.
  // printf, not C++, turns the doubled backslash into ESC.
  std::string script = "printf '";
  for (const Case& c : cases) script += std::string("\\033[0;") + c.sgr + "mX";
  script += "\\033[0m'";
  auto t = RunShell(script);
  ASSERT_TRUE(t->WaitForExit());
  int column = 1;
  for (const Case& c : cases) {
    const Cell cell = t->CellAt(column++, 1);
    EXPECT_EQ(cell.ch, U'X') << c.sgr;
    EXPECT_EQ(cell.fg, c.fg) << c.sgr;
    EXPECT_EQ(cell.bg, c.bg) << c.sgr;
    EXPECT_EQ(cell.blink, c.blink) << c.sgr;
  }
}

// CSI 3;7 H puts the cursor on row 3, column 7, and CSI 6 n asks where it is. The answer ESC [3;7R
// has no newline, so the line must be raw, and read stops at the R. ${reply:1} drops the ESC,
// which leaves "[3;7" to print.
TEST(PtyTerminal, SendsTerminalRepliesBackToTheProgram) {
  auto t = RunShell(
      "stty raw -echo; printf '\\033[3;7H\\033[6n'; IFS= read -r -d R reply; "
      "printf '\\r\\ngot<%s>' \"${reply:1}\"");
  ASSERT_TRUE(t->WaitForExit()) << Dump(*t);
  EXPECT_TRUE(t->Find("got<[3;7>")) << Dump(*t);
}

// dd waits for exactly the 28 bytes expected: 10 for the motion report and 9 each for press and
// release. In the first, 35 is 32 for motion plus 3 for no button; 2 is the right button, and M or
// m tells press from release. Click moves to the cell where the pointer already is, which must add
// no second motion report.
TEST(PtyTerminal, EncodesMouseReportsForTheModeTheProgramSet) {
  auto t = RunShell(
      "stty raw -echo; printf '\\033[?1000h\\033[?1002h\\033[?1003h\\033[?1006h'; "
      "reply=$(dd bs=1 count=28 2>/dev/null); "
      "printf '\\033[?1006l\\033[?1003l\\033[?1002l\\033[?1000l\\r\\n%s' \"${reply//$'\\033'/E}\"");
  // Input sent before the program turned tracking on would give no report, and dd would wait for
  // bytes that never come.
  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Mouse() == MouseTracking::Move; })) << Dump(*t);
  t->MoveMouse(5, 3);
  t->Click(5, 3, MouseButton::Right);
  ASSERT_TRUE(t->WaitForExit()) << Dump(*t);
  EXPECT_TRUE(t->Find("E[<35;5;3ME[<2;5;3ME[<2;5;3m")) << Dump(*t);
  EXPECT_EQ(t->Mouse(), MouseTracking::Off);
}

// "ready" is printed only after the trap is set, so the resize cannot come too early. bash runs a
// trap once the foreground command has ended, hence the short sleeps. stty size names rows first,
// so Resize(100, 30) reads "size 30 100".
TEST(PtyTerminal, ResizeReachesTheProgramAsSigwinch) {
  auto t = RunShell(
      "trap 'printf \"size %s\\r\\n\" \"$(stty size)\"' WINCH; printf 'ready\\r\\n'; "
      "while :; do sleep 0.05; done");
  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("ready"); })) << Dump(*t);
  t->Resize(100, 30);
  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("size 30 100"); })) << Dump(*t);
  EXPECT_EQ(t->Columns(), 100);
  EXPECT_EQ(t->Rows(), 30);
  // The loop has no end of its own; the signal ends it, and the status is then 128 plus the
  // signal's number.
  t->Signal(SIGTERM);
  ASSERT_TRUE(t->WaitForExit());
  EXPECT_EQ(t->Status().ShellStatus(), 128 + SIGTERM);
}

TEST(PtyTerminal, KeepsTheTerminalSettingsReadableAfterTheProgramEnds) {
  struct Case {
    const char* script;
    int status;
    bool settingsChanged;
  };
  // The third script changes the settings and puts them back, so it must compare equal: what
  // counts is the state left at the end.
  const Case cases[] = {
      {"exit 7", 7, false},
      {"stty -echo -icanon; exit 0", 0, true},
      {"saved=$(stty -g); stty raw -echo; stty \"$saved\"; exit 0", 0, false},
  };
  for (const Case& c : cases) {
    auto t = RunShell(c.script);
    ASSERT_TRUE(t->WaitForExit()) << c.script;
    EXPECT_EQ(t->Status().ShellStatus(), c.status) << c.script;
    termios now{};
    ASSERT_TRUE(t->TermiosNow(&now)) << c.script;
    EXPECT_EQ(!TermiosDifferences(t->TermiosAtStart(), now).empty(), c.settingsChanged) << c.script;
  }
}

// With 25 rows, the newlines after 1 to 24 only move the cursor down; those after 25 to 30 each
// scroll one row, which makes 6. The alternate screen comes last, so the scrolling is all on the
// main one.
TEST(PtyTerminal, CountsScrolledRowsAndNoticesTheAlternateScreen) {
  auto t = RunShell("seq 30; printf '\\033[?1049h'");
  ASSERT_TRUE(t->WaitForExit());
  EXPECT_EQ(t->ScrolledRows(), 6);
  EXPECT_TRUE(t->AltScreen());
}

// The count of 9 is 3 bytes for Up, 4 for PageDown, 1 for q and 1 for Escape. Each ESC is printed
// as E so that it can be found on the screen.
TEST(PtyTerminal, KeysAreEncodedAsATerminalSendsThem) {
  auto t = RunShell(
      "stty raw -echo; printf 'ready\\r\\n'; k=$(dd bs=1 count=9 2>/dev/null); printf '%s' \"${k//$'\\033'/E}\"");
  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("ready"); })) << Dump(*t);
  t->SendKey(Key::Up);
  t->SendKey(Key::PageDown);
  t->SendText(U"q");
  t->SendKey(Key::Escape);
  ASSERT_TRUE(t->WaitForExit());
  EXPECT_TRUE(t->Find("E[AE[6~qE")) << Dump(*t);
}

// read -n 1 takes the "a" and leaves the "b" in the terminal's input queue.
TEST(PtyTerminal, FindsInputTheProgramLeftUnread) {
  auto t = RunShell("stty raw -echo; printf 'ready\\r\\n'; read -r -n 1 first");
  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("ready"); })) << Dump(*t);
  t->SendBytes("ab");
  ASSERT_TRUE(t->WaitForExit());
  EXPECT_EQ(t->UnreadInput(), "b");
}

// Opening /dev/tty fails without a controlling terminal. The subshell keeps that failure from
// ending the script itself, and its message is discarded so that err holds "none" alone.
TEST(RunDetached, GivesTheProgramNoTerminal) {
  LaunchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "if ( : </dev/tty ) 2>/dev/null; then echo tty; else echo none >&2; exit 1; fi"};
  DetachedRun run;
  std::string error;
  ASSERT_TRUE(RunDetached(options, &run, &error)) << error;
  EXPECT_EQ(run.status.ShellStatus(), 1);
  EXPECT_EQ(run.err, "none\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace e2e
