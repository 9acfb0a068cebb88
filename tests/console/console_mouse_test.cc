/*
 * Checks the mouse driver's service 3 as a polling loop sees it. Reports go from the scripted
 * device through PollInput into the driver, and CallMouseDriver then answers from what the driver
 * holds. A new cell is read before the press made there, so one report can take two calls to read
 * out, and the driver keeps the rest as owed. The table of step cases plays reports, calls and
 * loop starts in order, and the last tests tie owed and arriving reports to KeyWaiting.
 */
#include "console/mouse_driver.h"

#include <vector>

#include "support/scripted_console.h"

namespace {

using MouseDriver = ScriptedConsole;

// As the pointer asks: the console's pump first, then service 3.
MouseRegisters Service3() {
  PollInput();
  // The first value is the service number. The others are presets that a real answer would
  // overwrite, so a test can tell an absent driver from one that reports no buttons.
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

  // Service 0 is refused even with the driver present, and bx keeps its preset 3.
  MouseRegisters other{0, 3, 1, 2};
  EXPECT_FALSE(CallMouseDriver(other));
  EXPECT_EQ(other.bx, 3);
}

TEST_F(MouseDriver, CellsReadAsEightVirtualPixelsEach) {
  // A cell reads as (cell - 1) * 8, so 12,5 gives 88,32. Cells off the screen are held to its edge
  // first: 0,-3 reads as 1,1 and 81,26 as 80,25.
  const int cells[][2] = {{1, 1}, {12, 5}, {80, 25}, {0, -3}, {81, 26}};
  const int pixels[][2] = {{0, 0}, {88, 32}, {632, 192}, {0, 0}, {632, 192}};
  for (int i = 0; i < 5; ++i) {
    device.Mouse(cells[i][0], cells[i][1], 0);
    MouseRegisters r = Service3();
    EXPECT_EQ(r.cx, pixels[i][0]) << "cell " << cells[i][0] << "," << cells[i][1];
    EXPECT_EQ(r.dx, pixels[i][1]) << "cell " << cells[i][0] << "," << cells[i][1];
  }
}

// One step of a polling loop's life: a report arriving, a call of service 3
// with the buttons it must read (and the column it must give, or 0), the
// start of a loop, or the owed-buttons query with what it must answer.
struct Step {
  enum What { Report, Call, StartLoop, Owed } what;
  int column;
  int row;
  int buttons;
};

constexpr Step R(int column, int row, int buttons) { return {Step::Report, column, row, buttons}; }
constexpr Step C(int buttons, int column = 0) { return {Step::Call, column, 0, buttons}; }
constexpr Step kStartLoop{Step::StartLoop, 0, 0, 0};
// The expected answer travels in the buttons field as 1 or 0, and the test loop turns it back into
// a bool.
constexpr Step O(bool owed) { return {Step::Owed, 0, 0, owed ? 1 : 0}; }

struct StepCase {
  const char* name;
  std::vector<Step> steps;
};

// Each case is a timeline. In the fast drag, the pointer has been read at column 3 and then a
// press at 5 is dragged to 7 before the next call: the calls give column 5 with no button, 5 with
// the button, then 7 with the button. Column 6 is never read.
const StepCase kStepCases[] = {
    {"ClickBetweenTwoCallsReadsDownThenUp", {R(3, 3, 0), C(0), R(3, 3, 1), R(3, 3, 0), C(1), C(0), C(0)}},
    {"HeldButtonReadsOnEveryCall", {R(3, 3, 0), C(0), R(3, 3, 2), C(2), C(2), R(3, 3, 3), C(3), R(3, 3, 0), C(0)}},
    {"NewPositionReadsFirstWithoutItsClick",
     {R(3, 3, 0), C(0), R(9, 4, 1), R(9, 4, 0), O(false), C(0, 9), O(true), O(false), C(1, 9), C(0)}},
    {"FirstReportCarryingAPressIsFirstAMove", {R(9, 4, 1), C(0, 9), C(1, 9), C(1, 9)}},
    // The motion after a press, answered or not, cannot take the press
    // elsewhere.
    {"PressReadsWhereItWasMadeWhateverTheMotionAfterIt", {R(3, 3, 1), C(0, 3), R(4, 3, 1), C(1, 3), C(1, 4)}},
    {"FastDragInOneBurstReadsThePressFirstAndTheMotionAtItsEnd",
     {R(3, 3, 0), C(0), R(5, 3, 1), R(6, 3, 1), R(7, 3, 1), C(0, 5), C(1, 5), C(1, 7), C(1, 7)}},
    {"MotionInOneBurstReadsAtItsLatestCell", {R(3, 3, 0), C(0), R(4, 3, 0), R(5, 3, 0), R(6, 3, 0), C(0, 6), O(false)}},
    {"ReleaseAndPressAgainInOneBurstReadUpThenDown", {R(3, 3, 1), C(0, 3), C(1, 3), R(3, 3, 0), R(3, 3, 1), C(0), C(1)}},
    {"ButtonsPressedOneAfterTheOtherInOneBurstReadAsBoth", {R(3, 3, 0), C(0), R(3, 3, 1), R(3, 3, 3), C(3)}},
    {"ClickOverWhenALoopStartsIsNoClick", {R(3, 3, 0), C(0), R(3, 3, 1), R(3, 3, 0), kStartLoop, C(0)}},
    {"ButtonStillHeldWhenALoopStartsReadsHeldWhereItIsNow",
     {R(3, 3, 0), C(0), R(5, 5, 1), R(6, 5, 1), kStartLoop, O(false), C(1, 6)}},
    {"LoopStartDropsAClickKeptForTheNextCall",
     {R(3, 3, 0), C(0), R(5, 5, 1), R(5, 5, 0), C(0, 5), kStartLoop, O(false), C(0)}},
};

TEST_F(MouseDriver, ButtonsReadAsALoopPollingWithoutPauseWouldSeeThem) {
  for (const StepCase& c : kStepCases) {
    // Setting the device again starts the driver afresh. Without it, the case whose first report
    // carries a press would begin at cell 9,4, where the case before it ended, and the report
    // would not read as a move.
    SetConsoleDevice(&device);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.what) {
        case Step::Report:
          // Stamped with the current time, the report is due at once and the next poll takes it
          // without waiting.
          device.Mouse(step.column, step.row, static_cast<std::uint8_t>(step.buttons), device.Now());
          break;
        case Step::Call: {
          MouseRegisters r = Service3();
          EXPECT_EQ(r.bx, step.buttons) << c.name << ", step " << i;
          if (step.column != 0) {
            EXPECT_EQ(r.cx, (step.column - 1) * 8) << c.name << ", step " << i;
          }
          break;
        }
        case Step::StartLoop:
          // The pump runs before the forgetting, so that reports already due reach the driver and
          // are dropped with the rest. In the other order a finished click would still arrive with
          // the first call of the new loop.
          PollInput();
          ForgetMousePresses();
          break;
        case Step::Owed: EXPECT_EQ(TakeMouseReportsOwed(), step.buttons != 0) << c.name << ", step " << i; break;
      }
    }
  }
}

TEST_F(MouseDriver, KeyWaitingComesRoundAtOnceForButtonsKeptForTheNextCall) {
  device.Mouse(9, 4, 1);
  device.Type(Key::Enter, 500);
  // This call reads the new position only, which leaves the press at 9,4 owed.
  Service3();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(device.Now(), 0) << "no wait while the press is owed";
  KeyWaiting();
  EXPECT_GT(device.Now(), 0) << "only once: a caller that does not ask again waits as usual";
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
