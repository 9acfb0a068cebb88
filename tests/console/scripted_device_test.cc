/*
 * Checks the scripted device by itself, since the console tests rely on its clock: events come out
 * in time order, waits stop at the first one due, and a spent script ends in Esc and then in a
 * failure.
 */
#include "support/scripted_device.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(ScriptedDevice, ReleasesEventsInTimeOrderAndWaitsAtMostTheLimit) {
  ScriptedDevice device;
  device.Type(Key::Char('b'), 300);
  device.Type(Key::Char('a'), 100);
  device.Mouse(5, 6, 1, 300);
  InputEvent events[8];

  EXPECT_EQ(device.WaitInput(50, events, 8), 0);
  EXPECT_EQ(device.Now(), 50);
  // The limit would allow a wait until 150, but the key due at 100 ends it there.
  ASSERT_EQ(device.WaitInput(100, events, 8), 1);
  EXPECT_EQ(device.Now(), 100);
  EXPECT_EQ(events[0].key.character, 'a');
  EXPECT_EQ(device.WaitInput(0, events, 8), 0) << "a zero limit never moves the clock";
  EXPECT_EQ(device.Now(), 100);

  device.Sleep(500);
  ASSERT_EQ(device.WaitInput(0, events, 8), 2) << "released while sleeping";
  EXPECT_EQ(events[0].key.character, 'b');
  EXPECT_EQ(events[1].kind, InputEvent::Kind::Mouse);
  EXPECT_EQ(events[1].mouse.column, 5);
  EXPECT_EQ(device.Remaining(), 0);
  EXPECT_FALSE(device.Exhausted());
}

TEST(ScriptedDevice, BreakEndsTheWaitEarlyAndIsNoted) {
  ScriptedDevice device;
  device.Type(Key::Char('a'), 10);
  device.Break(SIGINT, 10);
  device.Type(Key::Char('b'), 10);
  InputEvent events[8];
  PendingBreak = 0;
  // All three events are due at 10, yet the break stops the release after a, and b stays in the
  // script.
  EXPECT_EQ(device.WaitInput(100, events, 8), 1);
  EXPECT_EQ(PendingBreak, SIGINT);
  EXPECT_EQ(device.Remaining(), 1);
  PendingBreak = 0;
}

TEST(ScriptedDeviceDeathTest, SpentScriptTypesEscThenGivesUp) {
  ScriptedDevice device;
  InputEvent events[1];
  ASSERT_EQ(device.WaitInput(100, events, 1), 1);
  EXPECT_EQ(events[0].key.character, 27);
  EXPECT_TRUE(device.Exhausted());
  EXPECT_DEATH(
      {
        for (;;) device.WaitInput(100, events, 1);
      },
      "script is spent");
}

}  // namespace
