// The program's course on the scripted device, in a scratch game directory.

#include "uninstall/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_console.h"
#include "engine_records.h"
#include "support/test_support.h"
#include "support/stop_line.h"

namespace {

// A small game directory: the executable with two changed bytes, their
// undo patch, some of the add-on's files and two that are not its own.
void MakeGame() {
  WriteFile("DOOM2.EXE", "MZ--ABCDEFGH");
  WriteFile("superu.qz", Record(3, 'x') + Record(4, 'y'));
  WriteFile("superl.qz", Record(3, '-') + Record(4, '-'));
  WriteFile("qz.wad", "wad");
  WriteFile("UNINSTQZ.EXE", "me");
  WriteFile("doom2.wad", "game data");
  WriteFile("qz.cfg.old", "kept");
}

void ExpectTitleScreen(const Screen& s) {
  for (int c = 1; c <= 79; ++c) {
    ASSERT_EQ(CharIn(s, c, 25), static_cast<std::uint8_t>(TitleBar[c - 1])) << "column " << c;
    ASSERT_EQ(AttrIn(s, c, 25), WhiteOnRed) << "column " << c;
  }
  EXPECT_EQ(CharIn(s, 77, 25), 194);
  EXPECT_EQ(CharIn(s, 80, 25), ' ');
  EXPECT_EQ(AttrIn(s, 80, 25), BlackOnRed);
  // Away from the dialogs, the start-up screen is green and has not scrolled.
  for (int r : {1, 5, 24}) {
    for (int c : {1, 40, 80}) {
      EXPECT_EQ(CharIn(s, c, r), ' ');
      EXPECT_EQ(AttrIn(s, c, r), WhiteOnGreen);
    }
  }
}

void ExpectBlackEnd(const ScriptedDevice& device) {
  const Screen& s = device.Presented();
  for (int i = 0; i < 4000; i += 2) {
    ASSERT_EQ(s[i], ' ');
    ASSERT_EQ(s[i + 1], WhiteOnBlack);
  }
  EXPECT_EQ(device.PresentedColumn(), 1);
  EXPECT_EQ(device.PresentedRow(), 1);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConsoleDevice(&device);
    MakeGame();
  }
  void TearDown() override { EXPECT_FALSE(device.Exhausted()); }
  ScratchDir dir;
  ScriptedDevice device;
};

TEST_F(ProgramTest, NoOrEscChangesNothingAndEndsOnBlackScreen) {
  for (const std::vector<KeyStroke>& answer :
       {std::vector<KeyStroke>{Key::Esc}, std::vector<KeyStroke>{Key::Down, Key::Enter}}) {
    ScriptedDevice run;
    SetConsoleDevice(&run);
    for (KeyStroke k : answer) run.Type(k, 2000);
    const std::vector<std::string> before = Entries();
    RunProgram();
    FlushScreen();
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadFile("DOOM2.EXE"), "MZ--ABCDEFGH");
    ExpectBlackEnd(run);
    EXPECT_FALSE(run.Exhausted());
  }
  SetConsoleDevice(&device);
}

TEST_F(ProgramTest, QuestionGrowsOverTheTitleScreen) {
  device.Type(Key::Esc, 2000);
  RunProgram();
  FlushScreen();
  ASSERT_GE(device.Delays().size(), 2u);
  ExpectTitleScreen(device.Delays()[0].screen);
  EXPECT_EQ(device.Delays()[1].at - device.Delays()[0].at, 400);
}

TEST_F(ProgramTest, YesRestoresErasesAndShowsBothNotices) {
  device.Type(Key::Enter, 2000);
  device.Type(Key::Char(' '), 10000);
  RunProgram();
  FlushScreen();

  EXPECT_EQ(ReadFile("DOOM2.EXE"), "MZxyABCDEFGH");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOM2.EXE", "doom2.wad", "qz.cfg.old"}));

  // Two animation delays each for the question, the progress notice and the
  // completion notice. The completion notice grows over the start-up screen,
  // the progress notice taken off it again.
  const auto& delays = device.Delays();
  ASSERT_EQ(delays.size(), 6u);
  ExpectTitleScreen(delays[2].screen);
  ExpectTitleScreen(delays[4].screen);
  EXPECT_EQ(AttrIn(delays[2].screen, 30, 11) >> 4, 1) << "the progress notice grows in blue";
  EXPECT_EQ(AttrIn(delays[4].screen, 30, 11) >> 4, 4) << "the completion notice grows in red";
  // Nothing of the progress notice's final box is left under the completion
  // notice's small first box.
  EXPECT_EQ(AttrIn(delays[4].screen, 21, 11), WhiteOnGreen);
  ExpectBlackEnd(device);
}

// Standard output lands on its screen, as on a terminal; given back, it
// writes the rows under the progress notice to the real standard output,
// each as its text and its attributes in hex, then the cursor.
class StandardOutputScreen : public ScriptedDevice {
 public:
  StandardOutputScreen() { ShowStandardOutput(true); }
  void Restore() override {
    ScriptedDevice::Restore();
    std::string report;
    for (int r = 13; r <= 14; ++r) {
      report += "row " + std::to_string(r) + ": ";
      for (int c = 1; c <= 80; ++c) report += static_cast<char>(CharIn(Presented(), c, r));
      report += "\nattr " + std::to_string(r) + ": ";
      for (int c = 1; c <= 80; ++c) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", AttrIn(Presented(), c, r));
        report += hex;
      }
      report += "\n";
    }
    report += "cursor: " + std::to_string(PresentedColumn()) + "," + std::to_string(PresentedRow()) + "\n";
    if (write(STDOUT_FILENO, report.data(), report.size()) < 0) _exit(99);
  }
};

TEST_F(ProgramTest, AStopWritesItsLineOnTheScreenInItsColoursWhenStandardOutputIsThere) {
  unlink("DOOM2.EXE");
  ChildResult child = RunInChild([] {
    static StandardOutputScreen screen;
    screen.Type(Key::Enter, 2000);
    PrepareConsole(&screen);
    RunProgram();
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 2);
  ASSERT_EQ(child.out.rfind("row 13: ", 0), 0u) << "nothing but the screen on standard output:\n" << child.out;
  // After the progress notice's bottom shadow (row 13 up to column 41),
  // over the green, on to row 14 after column 80.
  auto field = [&child](const std::string& name) {
    std::size_t at = child.out.find(name + ": ");
    return child.out.substr(at + name.size() + 2, child.out.find('\n', at) - at - name.size() - 2);
  };
  std::string line = field("row 13").substr(41) + field("row 14");
  line.erase(line.find_last_not_of(' ') + 1);
  EXPECT_EQ(line.rfind(StopLineStart(2), 0), 0u) << line;
  EXPECT_EQ(line.back(), '.') << line;
  const std::string colours = field("attr 13").substr(82) + field("attr 14").substr(0, 2 * (line.size() - 39));
  std::string green;
  for (std::size_t i = 0; i < line.size(); ++i) green += "2F";
  EXPECT_EQ(colours, green) << "white on green, as the cells it was written over";
  EXPECT_EQ(field("cursor"), "1,15") << "the shell's prompt goes on the next row";
}

}  // namespace
