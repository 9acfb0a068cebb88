/*
 * Feeds the filter timed focus and mouse reports and checks which button bits survive. A press
 * that arrives soon after a focus-in is masked out of its report until the button is released,
 * while the report itself still passes. The table sends one event per Apply call; the last test
 * sends a mixed batch in one call.
 */
#include "terminal/focus_click_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Arrival {
  long long atMs;
  bool focusIn;      // a focus-in report; otherwise a mouse report
  std::uint8_t buttons;
};

struct Case {
  const char* name;
  std::vector<Arrival> arrivals;
  std::string passed;  // the buttons of each mouse report let through
};

// The limit is inclusive and runs from the focus-in at 1000: a press at 1300 is masked, one at
// 1301 counts. Masking outlasts the limit, so in the first row the button still reads 0 at 1500
// and counts again only at 1700, after its release at 1600. In the last row buttons 3 passes as 1,
// because bit 1 was down before the focus-in, and the 2 left at 1200 passes as 0.
const Case kCases[] = {
    {"PressSoonAfterFocusInIsHeldBackUntilReleased",
     {{1000, true, 0}, {1000, false, 1}, {1100, false, 1}, {1500, false, 1}, {1600, false, 0}, {1700, false, 1}},
     "0 0 0 0 1"},
    {"PressAtTheLimitIsStillHeldBack", {{1000, true, 0}, {1300, false, 2}}, "0"},
    {"PressAfterTheLimitCounts", {{1000, true, 0}, {1301, false, 1}}, "1"},
    {"WithoutFocusReportsEveryPressCounts", {{0, false, 1}, {10, false, 0}, {20, false, 2}}, "1 0 2"},
    {"ButtonHeldSinceBeforeTheFocusStaysHeld", {{900, false, 1}, {1000, true, 0}, {1050, false, 1}}, "1 1"},
    {"OnlyTheButtonPressedSoonIsHeldBack", {{900, false, 1}, {1000, true, 0}, {1100, false, 3}, {1200, false, 2}},
     "1 1 0"},
};

TEST(FocusClickFilter, HoldsBackOnlyPressesThatFollowAFocusInWithin300Ms) {
  for (const Case& c : kCases) {
    // The filter remembers focus time and buttons between calls, so each case needs a fresh one.
    FocusClickFilter filter;
    std::string passed;
    for (const Arrival& a : c.arrivals) {
      InputEvent event{};
      event.kind = a.focusIn ? InputEvent::Kind::FocusIn : InputEvent::Kind::Mouse;
      event.mouse = MouseReport{7, 8, a.buttons};
      const int kept = filter.Apply(&event, 1, a.atMs);
      if (a.focusIn) {
        EXPECT_EQ(kept, 0) << c.name << ": a focus report is no event of its own";
        continue;
      }
      ASSERT_EQ(kept, 1) << c.name;
      EXPECT_EQ(event.mouse.column, 7) << c.name << ": the pointer still moves";
      passed += (passed.empty() ? "" : " ") + std::to_string(event.mouse.buttons);
    }
    EXPECT_EQ(passed, c.passed) << c.name;
  }
}

TEST(FocusClickFilter, KeepsTheOrderOfTheEventsAroundTheFocusReports) {
  InputEvent events[4] = {};
  events[0].kind = InputEvent::Kind::Key;
  events[0].key = Key::Enter;
  events[1].kind = InputEvent::Kind::FocusIn;
  events[2].kind = InputEvent::Kind::Mouse;
  events[2].mouse = MouseReport{3, 4, 1};
  events[3].kind = InputEvent::Kind::Key;
  events[3].key = KeyStroke{27, 1};
  FocusClickFilter filter;
  // Apply compacts the array in place and returns the new count: the focus report drops out and
  // the later events move down one. All four share time 50, so the press comes 0 ms after the
  // focus-in and loses its button.
  ASSERT_EQ(filter.Apply(events, 4, 50), 3);
  EXPECT_EQ(events[0].key.character, 13);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::Mouse);
  EXPECT_EQ(events[1].mouse.buttons, 0);
  EXPECT_EQ(events[2].key.character, 27);
}

}  // namespace
