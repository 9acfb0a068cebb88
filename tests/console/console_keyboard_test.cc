/*
 * Runs the console's keyboard, delay, sound and break handling against a scripted device with its
 * own clock. Each test queues keys, mouse reports or breaks with a time, calls the console, then
 * checks what came back and how far the clock moved. The three fixture names stand for one class
 * and only sort the tests into suites. Tests that end the program run inside EXPECT_EXIT, in a
 * child process, so a PendingBreak set there never reaches the tests after them.
 */
#include <csignal>

#include "support/scripted_console.h"

namespace {

using ConsoleKeyboard = ScriptedConsole;
using ConsoleTime = ScriptedConsole;
using ConsoleBreakDeathTest = ScriptedConsole;

TEST_F(ConsoleKeyboard, ExtendedKeyComesAsZeroThenItsScanCode) {
  device.Type({Key::Down, Key::Char('a'), Key::F1});
  const std::uint8_t expected[] = {0, 80, 'a', 0, 59};
  for (std::uint8_t byte : expected) {
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), byte);
  }
}

TEST_F(ConsoleKeyboard, KeyWaitingReadsNothing) {
  device.Type(Key::Char('q'));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'q');
}

// The mouse report at 3000 ends the first wait without a key, so the clock must stand at 3000 and
// not at the key's 60000. By then the screen must already have been presented, which is what the
// check of cell 2,3 proves.
TEST_F(ConsoleKeyboard, KeyWaitingShowsTheScreenThenWaitsUntilInputArrives) {
  device.Mouse(5, 5, 0, 3000);
  device.Type(Key::Char('k'), 60000);
  MoveCursor(2, 3);
  WriteText("drawn");
  EXPECT_FALSE(KeyWaiting()) << "a mouse report is no key";
  EXPECT_EQ(device.Now(), 3000) << "no wake-up before it";
  EXPECT_EQ(CharIn(device.Presented(), 2, 3), 'd');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(device.Now(), 60000) << "the wait ends when the key arrives, however late";
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_FALSE(device.Exhausted());
}

TEST_F(ConsoleKeyboard, ReadKeyWaitsForALateKey) {
  device.Type(Key::Enter, 5000);
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(device.Now(), 5000);
  EXPECT_FALSE(device.Exhausted());
}

TEST_F(ConsoleKeyboard, QueueKeepsSixteenKeysAndDropsTheRest) {
  // Types a to t. The first KeyQueueSize of them must come back in order, and the read after those
  // must give the device's Esc (27), not the next letter, which shows that the surplus was dropped
  // and not merely delayed.
  for (int i = 0; i < 20; ++i) device.Type(Key::Char(static_cast<char>('a' + i)));
  for (int i = 0; i < KeyQueueSize; ++i) ASSERT_EQ(ReadKey(), 'a' + i);
  EXPECT_FALSE(device.Exhausted());
  EXPECT_EQ(ReadKey(), 27) << "the spent script types Esc";
  EXPECT_TRUE(device.Exhausted());
}

TEST_F(ConsoleKeyboard, ResetKeyboardStatusClearsBothBytes) {
  KeyboardStatus[0] = 0x43;
  KeyboardStatus[1] = 0x80;
  ResetKeyboardStatus();
  EXPECT_EQ(KeyboardStatus[0], 0);
  EXPECT_EQ(KeyboardStatus[1], 0);
}

TEST_F(ConsoleKeyboard, NewDeviceStartsWithAnEmptyQueue) {
  device.Type({Key::Char('a'), Key::Down});
  ASSERT_EQ(ReadKey(), 'a');
  // Reading the 0 of the Down key leaves its scan code, 80, still owed when the device is changed.
  ASSERT_EQ(ReadKey(), 0);
  ScriptedDevice other;
  other.Type(Key::Char('b'));
  SetConsoleDevice(&other);
  EXPECT_EQ(ReadKey(), 'b') << "neither the queue nor an owed scan code carries over";
  // The other device is a local, so the console is pointed back at the fixture's device before the
  // local is destroyed.
  SetConsoleDevice(&device);
}

TEST_F(ConsoleTime, DelayShowsTheScreenAndRecordsItsFrame) {
  MoveCursor(1, 1);
  WriteText("one");
  Delay(400);
  WriteText("two");
  Delay(250);
  ASSERT_EQ(device.Delays().size(), 2u);
  EXPECT_EQ(device.Delays()[0].ms, 400);
  EXPECT_EQ(device.Delays()[0].at, 0);
  EXPECT_EQ(CharIn(device.Delays()[0].screen, 1, 1), 'o');
  // The word "one" fills columns 1 to 3, so column 4 is still blank in the first recorded frame
  // and holds the t of "two" in the second. Each delay keeps its own picture of the screen.
  EXPECT_EQ(CharIn(device.Delays()[0].screen, 4, 1), ' ');
  EXPECT_EQ(device.Delays()[1].at, 400);
  EXPECT_EQ(CharIn(device.Delays()[1].screen, 4, 1), 't');
  EXPECT_EQ(device.Now(), 650);
}

TEST_F(ConsoleTime, SoundBelowNineteenHertzIsSilent) {
  Sound(18);
  Sound(0);
  EXPECT_TRUE(device.Tones().empty());
  Sound(19);
  Delay(30);
  NoSound();
  // The two tones are the 19 and the 0 that NoSound records at time 30. Sound(18) and Sound(0)
  // must add nothing.
  ASSERT_EQ(device.Tones().size(), 2u);
  EXPECT_EQ(device.Tones()[0].hertz, 19);
  EXPECT_EQ(device.Tones()[1].hertz, 0);
  EXPECT_EQ(device.Tones()[1].at, 30);
}

TEST_F(ConsoleBreakDeathTest, EndProcessShowsTheScreenRestoresTheDeviceAndExits) {
  MoveCursor(1, 3);
  WriteText("last words");
  EXPECT_EXIT(EndProcess(7), ::testing::ExitedWithCode(7), "row 3: last words");
}

// The exit status tells the outcomes apart: 1 if KeyWaiting lost the key, 2 if WriteText returned,
// 255 if the break was taken. The expected row has abc before ^C, so the write finishes its text
// before the break ends the program.
TEST_F(ConsoleBreakDeathTest, PendingBreakSurvivesEverythingButWritesAndReads) {
  EXPECT_EXIT(
      {
        device.Type(Key::Char('a'), 0);
        PendingBreak = SIGINT;
        MoveCursor(1, 5);
        SetForeground(15);
        SetBackground(1);
        ClearScreen();
        Delay(10);
        Sound(440);
        NoSound();
        FlushScreen();
        if (!KeyWaiting()) std::exit(1);
        MoveCursor(1, 5);
        std::fprintf(stderr, "still running\n");
        WriteText("abc");
        std::exit(2);
      },
      ::testing::ExitedWithCode(255), HasInOrder({"still running\n", "row 5: abc^C  "}));
}

// Status 3 means the queued key won over the break, 2 that some other key was returned. The ten
// spaces expected after the colon are the separator and the nine blank columns left of the cursor,
// so ^C starts in column 10.
TEST_F(ConsoleBreakDeathTest, BreakIsTakenByTheNextKeyReadBeforeAnyQueuedKey) {
  EXPECT_EXIT(
      {
        device.Type(Key::Char('a'));
        ASSERT_TRUE(KeyWaiting());
        PendingBreak = SIGINT;
        MoveCursor(10, 8);
        if (ReadKey() == 'a') std::exit(3);
        std::exit(2);
      },
      ::testing::ExitedWithCode(255),
      HasInOrder({"row 8:" + std::string(10, ' ') + "^C  ", "cursor: 1,9"}));
}

// SIGTERM is 15, so its status is 143. The w must be followed by 79 blanks up to the end of the
// row, which proves that no ^C was written.
TEST_F(ConsoleBreakDeathTest, OtherSignalsEndSilentlyWith128PlusTheirNumber) {
  struct Case {
    int signal;
    int status;
  };
  const Case cases[] = {
      {SIGTERM, 128 + SIGTERM},
#ifdef SIGHUP  // Windows has no hang-up signal
      {SIGHUP, 128 + SIGHUP},
#endif
  };
  for (Case c : cases) {
    EXPECT_EXIT(
        {
          PendingBreak = c.signal;
          MoveCursor(1, 2);
          WriteChar('w');
          std::exit(2);
        },
        ::testing::ExitedWithCode(c.status),
        ::testing::HasSubstr("row 2: w" + std::string(79, ' ') + "\n"))
        << "signal " << c.signal;
  }
}

TEST_F(ConsoleBreakDeathTest, ScriptedBreakWakesAWaitingReader) {
  device.Break(SIGINT, 700);
  // The expected text is a regular expression, so the caret is escaped to match the character
  // itself.
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(255), "row 1: \\^C");
}

}  // namespace
