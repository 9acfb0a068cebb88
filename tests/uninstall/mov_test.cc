/*
 * Fills ScreenMemory with a known pattern and compares copies of its slots from before and after
 * Mov, while a scripted device supplies the key and times the beep of the refused calls.
 */
#include "uninstall/mov.h"

#include <algorithm>
#include <vector>

#include "support/scripted_console.h"

namespace {

class MovTest : public ScriptedConsole {
 protected:
  void SetUp() override {
    ScriptedConsole::SetUp();
    for (int i = 0; i < SlotCount * SlotSize; ++i) ScreenMemory[i] = static_cast<std::uint8_t>(i * 7 + i / SlotSize);
  }
  // Returns a copy, so a slot saved before Mov keeps its old bytes for the comparison.
  static std::vector<std::uint8_t> Slot(int k) {
    return std::vector<std::uint8_t>(ScreenMemory + SlotSize * k, ScreenMemory + SlotSize * (k + 1));
  }
};

TEST_F(MovTest, CopiesOneSlotOverAnotherAndNothingElse) {
  auto slot0 = Slot(0), slot1 = Slot(1), slot2 = Slot(2);
  Mov(0, 3);
  EXPECT_EQ(Slot(3), slot0);
  EXPECT_EQ(Slot(0), slot0);
  EXPECT_EQ(Slot(1), slot1);
  EXPECT_EQ(Slot(2), slot2);
  Mov(2, 0);
  EXPECT_EQ(Slot(0), slot2);
  Mov(1, 1);
  EXPECT_EQ(Slot(1), slot1);
}

TEST_F(MovTest, SlotAbove3ReportsBeepsWaitsForAKeyAndCopiesNothing) {
  // One slot number out of range, source or target, is enough to refuse the call; 4 is the first
  // refused.
  const int bad[][2] = {{0, 4}, {4, 0}, {255, 3}};
  for (const auto& b : bad) {
    ScriptedDevice device;
    SetConsoleDevice(&device);
    device.Type(Key::Char('k'), 2000);
    SetForeground(15);
    SetBackground(4);
    MoveCursor(1, 3);
    auto slot1 = Slot(1), slot2 = Slot(2), slot3 = Slot(3);

    Mov(static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1]));

    SCOPED_TRACE(testing::Message() << "Mov(" << b[0] << ", " << b[1] << ")");
    EXPECT_EQ(RowText(3, 1, 26), "ERROR IN PROCEDURE MOV !!!");
    // Background 4 in the high four bits and foreground 15 in the low four give 0x4F.
    EXPECT_EQ(AttrAt(1, 3), 0x4F);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 4);
    ASSERT_EQ(device.Tones().size(), 2u);
    EXPECT_EQ(device.Tones()[0].hertz, 5000);
    EXPECT_EQ(device.Tones()[0].at, 0);
    EXPECT_EQ(device.Tones()[1].hertz, 0);
    EXPECT_EQ(device.Tones()[1].at, 30);
    ASSERT_EQ(device.Delays().size(), 1u);
    EXPECT_EQ(device.Delays()[0].ms, 30);
    EXPECT_EQ(device.Now(), 2000) << "returned once the key was waiting";
    EXPECT_EQ(Slot(1), slot1);
    EXPECT_EQ(Slot(2), slot2);
    EXPECT_EQ(Slot(3), slot3);
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), 'k') << "the key is left unread";
    // The device lives for one pass of the loop, so the console has to let go of it first.
    SetConsoleDevice(nullptr);
  }
}

}  // namespace
