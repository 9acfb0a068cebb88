// The uninstaller's look in terminals of other conventions: the colour form
// that TERM and COLORTERM call for, the Linux console's palette, a locale
// without UTF-8; and the run-time stop's line when standard output is not
// the terminal.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "session.h"
#include "support/stop_line.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// Looks at the colours as they were sent, not only as they read back: first that each visible
// colour of the screen has the form the environment calls for, then that sample cells carry the
// exact value.
TEST(Look, ColoursComeInTheFormTheTerminalCallsFor) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    SentColour::Kind kind;
    bool fixed256;  // indexes 16-255, not the theme's 16
  };
  const Case cases[] = {
      {"COLORTERM=truecolor", {"COLORTERM=truecolor"}, SentColour::Kind::Rgb, false},
      {"TERM=xterm-256color", {}, SentColour::Kind::Indexed, true},
      {"TERM=xterm", {"TERM=xterm"}, SentColour::Kind::Indexed, true},
      {"TERM=vt220", {"TERM=vt220"}, SentColour::Kind::Indexed, false},
      {"TERM=linux", {"TERM=linux"}, SentColour::Kind::Indexed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A program's environment is given to it at its start, so each case needs a session of its
    // own.
    auto s = StartSession({}, 80, 25, c.environment);
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    // Read back as PC colours: the exact VGA values, the nearest fixed
    // entries, or the 16 (see Cell).
    ASSERT_TRUE(WaitsAtQuestion(t));
    for (int r = 1; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        const Cell cell = t.CellAt(col, r);
        // A blank's foreground shows nowhere.
        const int shown = cell.ch == U' ' ? 1 : 2;
        // 0 stands for the background, which is checked in each cell; 1, the foreground, is
        // reached only where the cell is not a space.
        for (int which = 0; which < shown; ++which) {
          const SentColour& sent = which == 0 ? cell.bgSent : cell.fgSent;
          ASSERT_EQ(sent.kind, c.kind) << "(" << col << "," << r << ")";
          if (c.kind == SentColour::Kind::Indexed) {
            // Both sides are booleans that must agree: index 34 fails under TERM=linux, and index
            // 2 fails under TERM=xterm.
            ASSERT_EQ(sent.index >= 16, c.fixed256) << sent.index;
          }
        }
      }
    }
    // The green screen, the red title bar, the grey box with its white
    // title: 24-bit as the VGA card has them, or the cube's and grey
    // ramp's nearest entries.
    struct Sample {
      int column;
      int row;
      bool foreground;
      std::uint32_t rgb;
      int fixed;
    };
    // An index in the cube is 16 + 36r + 6g + b with levels 0 to 5. Green AA (170) is nearest to
    // level 3 (175), so 16 + 18 = 34, and the same red gives 16 + 108 = 124. The grey AAAAAA is
    // nearer to the ramp's 248 (168) than to the cube's 175.
    const Sample samples[] = {
        {1, 1, false, 0x00AA00, 34}, {2, 25, false, 0xAA0000, 124}, {30, 11, false, 0x000000, 16},
        {30, 12, false, 0xAAAAAA, 248}, {20, 10, true, 0xFFFFFF, 231}, {38, 12, true, 0x000000, 16},
    };
    for (const Sample& sample : samples) {
      const Cell cell = t.CellAt(sample.column, sample.row);
      const SentColour& sent = sample.foreground ? cell.fgSent : cell.bgSent;
      // The cases with the theme's 16 colours take neither branch: what index they get is held
      // only by the loop above and the reading at the question.
      if (c.kind == SentColour::Kind::Rgb) {
        EXPECT_EQ(sent.rgb, sample.rgb) << "(" << sample.column << "," << sample.row << ")";
      } else if (c.fixed256) {
        EXPECT_EQ(sent.index, sample.fixed) << "(" << sample.column << "," << sample.row << ")";
      }
    }
    t.SendKey(Key::Escape);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.Status().ShellStatus(), 0);
  }
}

// Ends the program in each of five ways and searches the raw output, since the palette sequences
// leave no text on the screen to compare.
TEST(Look, TheLinuxConsoleGetsThePcPaletteAndItsOwnBackOnEveryWayOut) {
  // Each entry is ESC ] P, one hex digit for the colour's number and six for its RGB value:
  // P1AA0000 makes colour 1 the red AA0000.
  const std::string palette =
      "\033]P0000000\033]P1AA0000\033]P200AA00\033]P3AA5500\033]P40000AA\033]P5AA00AA\033]P600AAAA"
      "\033]P7AAAAAA\033]P8555555\033]P9FF5555\033]PA55FF55\033]PBFFFF55\033]PC5555FF\033]PDFF55FF"
      "\033]PE55FFFF\033]PFFFFFFF";
  const std::string reset = "\033]R";
  struct Case {
    const char* way;
    gamedir::Layout layout;
    int status;
  };
  // SIGTERM gives 128 + 15 = 143, but Ctrl-Break, sent as SIGINT, gives 255 and not 130.
  const Case cases[] = {
      {"Esc", {}, 0},
      {"Yes to the end", {}, 0},
      {"the run-time stop", {false, {}, true}, 2},
      {"Ctrl-Break", {}, 255},
      {"SIGTERM", {}, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    auto s = StartSession(c.layout, 80, 25, {"TERM=linux"});
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestion(t));
    // As a std::string, == compares the text; two char pointers would be compared by address.
    const std::string way = c.way;
    if (way == "Esc") t.SendKey(Key::Escape);
    if (way == "Yes to the end" || way == "the run-time stop") t.SendKey(Key::Enter);
    if (way == "Yes to the end") {
      // Only the completed run waits for one more key; the run-time stop ends by itself after
      // Enter.
      ASSERT_TRUE(t.WaitFor([](const PtyTerminal& p) { return p.Find("QZ had been uninstalled."); })) << Dump(t);
      t.SendText(U"x");
    }
    if (way == "Ctrl-Break") t.Signal(SIGINT);
    if (way == "SIGTERM") t.Signal(SIGTERM);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.Status().ShellStatus(), c.status);
    const std::string& out = t.Output();
    // Searched for as one string, so the 16 entries must come in this order with nothing between
    // them.
    const std::size_t set = out.find(palette);
    ASSERT_NE(set, std::string::npos) << "the palette is set";
    EXPECT_LT(set, out.find("QUORVAL")) << "before the first frame";
    EXPECT_EQ(out.find(reset), out.rfind(reset)) << "given back once";
    EXPECT_GT(out.rfind(reset), out.rfind("\033]P")) << "and last";
    EXPECT_TRUE(TerminalGivenBack(t));
  }
}

TEST(Look, WithoutUtf8NoByteAbove127IsSentAndTheScreensReadBackWhole) {
  auto s = StartSession({}, 80, 25, {"LC_ALL=C"});
  ASSERT_TRUE(s);
  PtyTerminal& t = *s->terminal;
  // The DEC line-drawing set has no double lines, so both expected screens go through SingleLines
  // before they are compared.
  ExpectedScreen question = QuestionScreen(1);
  SingleLines(&question);
  ASSERT_TRUE(ShowsScreen(t, question));
  // In the DEC line-drawing set this character is the letter w, so it can reach the screen without
  // a byte above 127.
  EXPECT_EQ(t.CellAt(77, 25).ch, U'┬');
  t.SendKey(Key::Enter);
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  SingleLines(&completion);
  ASSERT_TRUE(ShowsScreen(t, completion));
  t.SendText(U"x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.Status().ShellStatus(), 0);
  EXPECT_TRUE(FilesAre(*s, Outcome::Uninstalled));
  const std::string& out = t.Output();
  // Tests the bit because char may be signed, and then no value is ever above 127.
  const auto high = std::find_if(out.begin(), out.end(), [](char b) { return (b & 0x80) != 0; });
  EXPECT_EQ(high, out.end()) << "byte " << (high == out.end() ? 0 : int(static_cast<unsigned char>(*high)))
                             << " at " << (high - out.begin());
  EXPECT_TRUE(TerminalGivenBack(t));
  EXPECT_NE(out.rfind("\033(B"), std::string::npos) << "the ASCII set given back";
}

TEST(RunTimeStop, WithStandardOutputElsewhereTheLineGoesThereAndNotOnTheScreen) {
  ScratchDir tmp{ScratchDir::Enter::No};
  const auto game = tmp.Path() / "game";
  std::string error;
  ASSERT_TRUE(gamedir::Make(game, {false, {}, true}, &error)) << error;
  LaunchOptions options;
  options.program = "/bin/sh";
  // sh -c takes the argument after the command as $0, so the program's path needs no quoting of
  // its own. With exec the program replaces the shell, and the status read below is its own.
  // stop.txt lands in the working directory, the game's.
  options.arguments = {"-c", "exec \"$0\" >stop.txt", ProgramPath()};
  options.workingDirectory = game.string();
  auto t = PtyTerminal::Launch(options, &error);
  ASSERT_TRUE(t) << error;
  // The question shows although standard output is a file, so the program draws on the terminal by
  // another way.
  ASSERT_TRUE(WaitsAtQuestion(*t));
  t->SendKey(Key::Enter);
  ASSERT_TRUE(t->WaitForExit()) << Dump(*t);
  EXPECT_EQ(t->Status().ShellStatus(), 2);
  std::ifstream in(game / "stop.txt", std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind from position 0 can match only at the very start, so a result of 0 means the line begins
  // with this text.
  EXPECT_EQ(line.rfind(StopLineStart(2), 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 3), ".\r\n") << line;
  EXPECT_FALSE(t->Find("Runtime error")) << Dump(*t);
  ExpectedScreen expected = StartScreen();
  PutProgressNotice(&expected);
  // The program has ended and the screen can no longer change, so a limit of 0 is enough.
  EXPECT_TRUE(ShowsScreen(*t, expected, std::chrono::milliseconds(0)));
  EXPECT_TRUE(TerminalGivenBack(*t));
}

}  // namespace
}  // namespace e2e
