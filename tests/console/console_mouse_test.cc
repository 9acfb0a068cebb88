#include "console/mouse_driver.h"

#include "console/scripted_console.h"

namespace {

using MouseDriver = ScriptedConsole;

MouseRegisters Service3() {
  MouseRegisters registers{3, 3, 0xAAAA, 0xBBBB};
  CallMouseDriver(registers);
  return registers;
}

TEST_F(MouseDriver, AbsentUntilTheFirstReportAndThenAnswersService3Only) {
  MouseRegisters none = Service3();
  EXPECT_EQ(none.bx, 3) << "the preset stays: no click";
  EXPECT_EQ(none.cx, 0xAAAA);
  EXPECT_FALSE(MouseDriverPresent());

  device.Mouse(12, 5, 0);
  MouseRegisters found = Service3();
  EXPECT_TRUE(MouseDriverPresent());
  EXPECT_EQ(found.bx, 0);
  EXPECT_EQ(device.Now(), 0) << "a poll takes what has arrived without waiting";

  MouseRegisters other{0, 3, 1, 2};
  EXPECT_FALSE(CallMouseDriver(other));
  EXPECT_EQ(other.bx, 3);
}

TEST_F(MouseDriver, CellsReadAsEightVirtualPixelsEach) {
  const int cells[][2] = {{1, 1}, {12, 5}, {80, 25}, {0, -3}, {81, 26}};
  const int pixels[][2] = {{0, 0}, {88, 32}, {632, 192}, {0, 0}, {632, 192}};
  for (int i = 0; i < 5; ++i) {
    device.Mouse(cells[i][0], cells[i][1], 0);
    MouseRegisters r = Service3();
    EXPECT_EQ(r.cx, pixels[i][0]) << "cell " << cells[i][0] << "," << cells[i][1];
    EXPECT_EQ(r.dx, pixels[i][1]) << "cell " << cells[i][0] << "," << cells[i][1];
  }
}

TEST_F(MouseDriver, AClickBetweenTwoCallsIsSeenOnceAndAHeldButtonStays) {
  device.Mouse(3, 3, 1, 100);
  device.Mouse(3, 3, 0, 100);
  device.Mouse(3, 3, 2, 200);
  device.Mouse(3, 3, 3, 300);
  device.Sleep(100);
  EXPECT_EQ(Service3().bx, 1) << "pressed and released in one read";
  EXPECT_EQ(Service3().bx, 0);
  device.Sleep(100);
  EXPECT_EQ(Service3().bx, 2);
  EXPECT_EQ(Service3().bx, 2) << "still held";
  device.Sleep(100);
  EXPECT_EQ(Service3().bx, 3);
}

TEST_F(MouseDriver, ReportsArrivingDuringAKeyWaitReachTheDriver) {
  device.Mouse(7, 9, 0, 50);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(device.Now(), 50) << "the wait ends early on a mouse report";
  EXPECT_TRUE(MouseDriverPresent());
  ScriptedDevice other;
  SetConsoleDevice(&other);
  EXPECT_FALSE(MouseDriverPresent()) << "a new device starts without a driver";
  SetConsoleDevice(&device);
}

}  // namespace
