// The real uninstaller in a pseudo-terminal, where a terminal differs from a
// console (the question, its keys, the mouse and stray input are the shared
// scenarios'): its cursor and keypad modes, the stop's line and status
// whatever standard output is, signals, sizes and resizes, arguments, no
// terminal at all; the screens read back cell by cell and the game
// directory checked afterwards.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "expected_screen.h"
#include "session.h"
#include "support/stop_line.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// scrolled: rows the terminal itself scrolled away before (a terminal
// emulator keeps the cursor in view when it is made smaller); the program
// must scroll none.
::testing::AssertionResult EndsOnBlackScreenWithStatus0(PtyTerminal& t, int scrolled = 0) {
  if (!t.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << Dump(t);
  if (t.Status().ShellStatus() != 0) {
    return ::testing::AssertionFailure() << "status " << t.Status().ShellStatus() << "\n" << Dump(t);
  }
  const ::testing::AssertionResult cleared = ClearedInOwnColours(t, scrolled);
  if (!cleared) return cleared;
  return TerminalGivenBack(t);
}

TEST(Question, RunsWithThePcsUnderlineCursorAndKeypadModeAndGivesBothBack) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  // The blinking underline, as the PC showed it, in the cell the question
  // leaves the cursor in: the Yes bar's right border.
  EXPECT_NE(t.Output().find("\033[3 q"), std::string::npos);
  EXPECT_EQ(t.CursorColumn(), 63);
  EXPECT_EQ(t.CursorRow(), 11);
  EXPECT_NE(t.Output().find("\033="), std::string::npos) << "application keypad mode";
  // The keypad's Enter in that mode.
  t.SendBytes("\033OM");
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  ASSERT_TRUE(ShowsScreen(t, completion));
  t.SendKey(Key::Escape);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  const std::size_t end = t.Output().rfind("\033[0 q");
  ASSERT_NE(end, std::string::npos) << "the terminal's own cursor back";
  EXPECT_GT(end, t.Output().rfind("\033[3 q"));
  EXPECT_GT(t.Output().rfind("\033>"), t.Output().rfind("\033="));
  EXPECT_TRUE(TerminalGivenBack(t));
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
}

TEST(RunTimeStop, OnAWiderTerminalTheMissingGamesLineStillWrapsAtTheScreensColumn80) {
  // At 80 columns the shared scenarios hold the line cell by cell.
  for (int columns : {100}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    auto s = StartSession({false, {}, true}, columns, 25);
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestion(t));
    t.SendKey(Key::Enter);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.Status().ShellStatus(), 2);
    // The line starts where the console's cursor was, after the notice's
    // bottom shadow (row 13, columns 22-41), goes on to row 14 after column
    // 80, and ends with a line end: the shell's prompt comes on row 15.
    int column = 0;
    int row = 0;
    ASSERT_TRUE(t.Find(StopLineStart(2), &column, &row)) << Dump(t);
    EXPECT_EQ(column, 42) << Dump(t);
    EXPECT_EQ(row, 13) << Dump(t);
    EXPECT_EQ(t.CursorColumn(), 1) << Dump(t);
    EXPECT_EQ(t.CursorRow(), 15) << Dump(t);
    std::string line;
    for (int r = 13; r <= 14; ++r) {
      for (int c = r == 13 ? 42 : 1; c <= 80; ++c) {
        const char32_t ch = t.CellAt(c, r).ch;
        line += ch < 0x80 ? static_cast<char>(ch) : '?';
      }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    ASSERT_GT(line.size(), 39u) << "the line is long enough to wrap: " << line;
    EXPECT_EQ(line.back(), '.') << line;
    // Apart from the line the screen stays as it was: the progress notice
    // over the start screen; the line is white on the green it was written
    // over.
    ExpectedScreen expected = StartScreen();
    PutProgressNotice(&expected);
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
      const int at = 41 + i;
      expected.At(at % 80 + 1, 13 + at / 80) = ExpectedCell{static_cast<char32_t>(line[static_cast<std::size_t>(i)]),
                                                            Colour::White, Colour::Green};
    }
    EXPECT_TRUE(ShowsScreen(t, expected, std::chrono::milliseconds(0)));
    EXPECT_TRUE(TerminalGivenBack(t));
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
    EXPECT_FALSE(std::filesystem::exists(s->game / "DOOM2.EXE"));
  }
}

// The stop's code is the status even when its line cannot be written, and
// a file-size limit is a write error like any other, not a signal.
TEST(RunTimeStop, TheStatusIsTheStopsCodeWhenOutputIsAClosedPipeOrAFileTooLarge) {
  const struct {
    const char* label;
    gamedir::Layout layout;
    const char* shell;
    int status;
    const char* line;  // on the screen; null when it went into the pipe
  } cases[] = {
      {"standard output a pipe nobody reads", {false, {}, true}, "\"$0\" | true; exit \"${PIPESTATUS[0]}\"", 2,
       nullptr},
      {"a file-size limit of 1 KiB", {}, "ulimit -f 1 && exec \"$0\"", 101,
       "Runtime error 101 at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = StartSession(c.layout, 80, 25, {}, c.shell);
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestion(t));
    t.SendKey(Key::Enter);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.Status().ShellStatus(), c.status);
    if (c.line != nullptr) {
      EXPECT_TRUE(t.Find(c.line)) << Dump(t);
    } else {
      EXPECT_FALSE(t.Find("Runtime error")) << Dump(t);
    }
    EXPECT_TRUE(TerminalGivenBack(t));
    const gamedir::Report report = gamedir::Check(s->game, s->layout);
    EXPECT_TRUE(report.erased.empty()) << "nothing is erased";
  }
}

// With few file descriptors to spare, a run does its work whole or stops
// saying why, with nothing erased: never the completion notice over bytes
// the undo files did not restore.
TEST(RunTimeStop, WithFewFileDescriptorsNoRunEndsAsASuccessWithTheAddOnsBytesLeft) {
  int completed = 0;
  int stopped = 0;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need descriptors of their own (a pipe to
  // test memory): with only a few they fail before the program can.
  const int lowest = 10;
#else
  const int lowest = 6;
#endif
  for (int limit = lowest; limit <= 12; ++limit) {
    SCOPED_TRACE(testing::Message() << "ulimit -n " << limit);
    const std::string shell = "ulimit -n " + std::to_string(limit) + " && exec \"$0\"";
    auto s = StartSession({}, 80, 25, {}, shell.c_str());
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(t.WaitFor([](const PtyTerminal& p) { return !p.Running() || p.Find("Are you sure"); }));
    if (t.Running()) {
      // Short of descriptors the look may be plainer: the question's text
      // is what counts, then a moment for the menu to wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      t.SendKey(Key::Enter);
      ASSERT_TRUE(t.WaitFor([](const PtyTerminal& p) { return !p.Running() || p.Find("QZ had been uninstalled."); }));
      if (t.Running()) t.SendText(U"x");
    }
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    const gamedir::Report report = gamedir::Check(s->game, s->layout);
    if (t.Status().ShellStatus() == 0) {
      ++completed;
      EXPECT_EQ(report.game, gamedir::GameState::Original) << Dump(t);
      EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
    } else {
      ++stopped;
      EXPECT_TRUE(t.Find("Runtime error ") || t.Find("uninstqz:")) << "it says why\n" << Dump(t);
      EXPECT_TRUE(report.erased.empty()) << "nothing is erased\n" << Dump(t);
    }
  }
  EXPECT_GT(completed, 0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GT(stopped, 0);
#endif
}

// Sends the signal while mouse reports the program has not read yet wait in
// the terminal's input queue; none of them may be left for the shell.
void SignalWithReportsQueued(PtyTerminal& t, int signal) {
  ASSERT_TRUE(t.WaitFor([](const PtyTerminal& s) { return s.Mouse() == MouseTracking::Move; }));
  t.Signal(SIGSTOP);
  for (int column = 2; column <= 9; ++column) t.MoveMouse(column, 3);
  t.Signal(signal);
  t.Signal(SIGCONT);
}

TEST(Break, CtrlBreakAtTheQuestionEndsWithCaretCAndStatus255) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  SignalWithReportsQueued(t, SIGINT);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 255);
  EXPECT_TRUE(t.Find("^C")) << Dump(t);
  EXPECT_EQ(t.CellAt(15, 10).ch, U'╔') << "the question should stay on the screen\n" << Dump(t);
  EXPECT_TRUE(TerminalGivenBack(t));
  EXPECT_EQ(t.UnreadInput(), "");
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(Break, SignalsAtTheQuestionGiveTheTerminalBack) {
  struct Case {
    int signal;
    bool exits;  // with 128 + signal; otherwise dies of the signal itself
  };
  const Case cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGSEGV, false}, {SIGABRT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    auto s = StartSession();
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestion(t));
    SignalWithReportsQueued(t, c.signal);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.Status().exited, c.exits);
    EXPECT_EQ(t.Status().ShellStatus(), 128 + c.signal);
    EXPECT_FALSE(t.Find("^C")) << Dump(t);
    // Not the normal end: the question stays as it was, not cleared.
    EXPECT_TRUE(ShowsScreen(t, QuestionScreen(1), std::chrono::milliseconds(0)));
    EXPECT_TRUE(TerminalGivenBack(t));
    EXPECT_EQ(t.UnreadInput(), "");
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  }
}

// The terminal goes away under the question (its window closed, the ssh
// link dropped): the program must end at once with the hang-up's 129,
// touching nothing. Under nohup the hang-up signal is ignored and only the
// reads that end (EOF or EIO) tell; a program that missed them would spin
// at full CPU for ever.
TEST(Break, AVanishedTerminalEndsTheRunPromptlyWithStatus129) {
  struct Case {
    const char* how;
    const char* shellCommand;
  };
  const Case cases[] = {
      {"with the hang-up signal", "exec \"$0\""},
      {"with the hang-up signal ignored, as under nohup", "trap '' HUP; exec \"$0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto s = StartSession({}, 80, 25, {}, c.shellCommand);
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestion(t));
    t.HangUp();
    // Promptly: well within a second on any machine, with room for a
    // loaded one running the sanitizer build.
    ASSERT_TRUE(t.WaitForExit(std::chrono::seconds(5))) << "still running after the terminal went away";
    EXPECT_EQ(t.Status().ShellStatus(), 129);
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  }
}

TEST(TerminalSize, OtherSizesShowWhatFitsAndKeysStillWork) {
  struct Case {
    int columns;
    int rows;
  };
  // Smaller: what fits, never wrapped or scrolled; with 16 to 24 rows the
  // screen's bottom rows, with fewer its top left. Larger: black around.
  const Case cases[] = {{80, 24}, {60, 20}, {80, 16}, {60, 15}, {100, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    auto s = StartSession({}, c.columns, c.rows);
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(ShowsScreen(t, QuestionScreen(1)));
    EXPECT_EQ(t.ScrolledRows(), 0);
    t.SendKey(Key::Down);
    EXPECT_TRUE(ShowsScreen(t, QuestionScreen(2)));
    t.SendKey(Key::Escape);
    EXPECT_TRUE(EndsOnBlackScreenWithStatus0(t));
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  }
}

TEST(TerminalSize, At80x24TheTitleBarShowsAndThePointerMeetsTheRowsItShows) {
  auto s = StartSession({}, 80, 24);
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(ShowsScreen(t, QuestionScreen(1)));
  int column = 0;
  int row = 0;
  ASSERT_TRUE(t.Find("QUORVAL ZENTIKA UNINSTALL", &column, &row)) << Dump(t);
  EXPECT_EQ(row, 24);
  EXPECT_TRUE(t.Find("Are you sure you want to uninstall QZ ?", &column, &row));
  EXPECT_EQ(row, 9);
  // The pointer on the terminal's row 11 stands on the screen's row 12,
  // the "No" row.
  ASSERT_TRUE(t.WaitFor([](const PtyTerminal& p) { return p.Mouse() == MouseTracking::Move; }));
  t.MoveMouse(39, 11);
  ExpectedScreen onNo = QuestionScreen(2);
  InvertCell(&onNo, 39, 12);
  EXPECT_TRUE(ShowsScreen(t, onNo));
  t.Click(39, 11, MouseButton::Left);
  EXPECT_TRUE(EndsOnBlackScreenWithStatus0(t));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

TEST(TerminalSize, ResizeWhileTheQuestionWaitsRepaintsEverything) {
  auto s = StartSession();
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  ASSERT_TRUE(WaitsAtQuestion(t));
  // Shrinking loses the cells outside 60 x 20, so growing again shows
  // blanks there until the program repaints.
  t.Resize(60, 20);
  ASSERT_TRUE(ShowsScreen(t, QuestionScreen(1)));
  t.Resize(100, 30);
  ASSERT_TRUE(ShowsScreen(t, QuestionScreen(1)));
  t.SendKey(Key::Down);
  EXPECT_TRUE(ShowsScreen(t, QuestionScreen(2)));
  t.Resize(80, 25);
  EXPECT_TRUE(ShowsScreen(t, QuestionScreen(2)));
  const int scrolledByShrinking = t.ScrolledRows();
  t.SendKey(Key::Escape);
  EXPECT_TRUE(EndsOnBlackScreenWithStatus0(t, scrolledByShrinking));
  EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(Arguments, HelpAndVersionAnswerAndOthersAreRefusedBeforeAnythingIsTouched) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outStart;  // standard output begins so
    std::string errStart;  // standard error begins so
  };
  const std::string usage = "Usage: uninstqz [--check] [DIR]\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "uninstqz 2.00\n", ""},
      {{"--bogus"}, 64, "", "uninstqz: unexpected argument: --bogus\n" + usage},
      {{"--help", "extra"}, 64, "", "uninstqz: unexpected argument: extra\n" + usage},
      {{""}, 64, "", "uninstqz: unexpected argument: \n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // Without a terminal: which stream says what.
    ScratchDir tmp{ScratchDir::Enter::No};
    std::string error;
    ASSERT_TRUE(gamedir::Make(tmp.Path() / "game", {}, &error)) << error;
    LaunchOptions options;
    options.program = ProgramPath();
    options.arguments = c.arguments;
    options.workingDirectory = (tmp.Path() / "game").string();
    DetachedRun run;
    ASSERT_TRUE(RunDetached(options, &run, &error)) << error;
    EXPECT_EQ(run.status.ShellStatus(), c.status);
    EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    EXPECT_EQ(run.out.empty(), c.outStart.empty()) << run.out;
    EXPECT_EQ(run.err.empty(), c.errStart.empty()) << run.err;
    EXPECT_EQ(gamedir::Check(tmp.Path() / "game", {}).outcome, Outcome::Untouched);

    // On a terminal: the same words and nothing else, no mode changed.
    auto s = StartSession({}, 80, 25, {}, nullptr, c.arguments);
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.Status().ShellStatus(), c.status);
    EXPECT_EQ(t.Output(), WithCrLf(run.out + run.err));
    EXPECT_EQ(t.Output().find('\x1b'), std::string::npos) << "no terminal sequence at all";
    EXPECT_TRUE(TerminalGivenBack(t));
    EXPECT_TRUE(FilesAre(*s, Outcome::Untouched));
  }
}

TEST(NoTerminal, SaysSoInOneLineAndEndsWithStatus1) {
  ScratchDir tmp{ScratchDir::Enter::No};
  const auto game = tmp.Path() / "game";
  std::string error;
  ASSERT_TRUE(gamedir::Make(game, {}, &error)) << error;
  LaunchOptions options;
  options.program = ProgramPath();
  options.workingDirectory = game.string();
  DetachedRun run;
  ASSERT_TRUE(RunDetached(options, &run, &error)) << error;
  EXPECT_EQ(run.status.ShellStatus(), 1);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(gamedir::Check(game, {}).outcome, Outcome::Untouched);
}

}  // namespace
}  // namespace e2e
