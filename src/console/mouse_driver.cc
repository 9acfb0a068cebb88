#include "console/mouse_driver.h"

#include <algorithm>

#include "console/screen_layout.h"

namespace {

struct MouseState {
  int column;
  int row;
  std::uint8_t buttons;
};

bool operator!=(const MouseState& a, const MouseState& b) {
  return a.column != b.column || a.row != b.row || a.buttons != b.buttons;
}

bool SamePlace(const MouseState& a, const MouseState& b) { return a.column == b.column && a.row == b.row; }

// The states reported and not answered yet, oldest first. Motion only moves
// the last one that has its buttons, so the queue grows only with a change
// of the buttons; a loop answers it long before it fills.
constexpr int MaxUnanswered = 8;

bool Present = false;
MouseState Latest{1, 1, 0};
// (0, 0) before the first answer.
MouseState Answered{0, 0, 0};
MouseState Unanswered[MaxUnanswered];
int UnansweredCount = 0;
bool ReportsOwed = false;

void PopFront() {
  std::copy(Unanswered + 1, Unanswered + UnansweredCount, Unanswered);
  --UnansweredCount;
}

}  // namespace

bool CallMouseDriver(MouseRegisters& registers) {
  if (!Present || registers.ax != MousePositionService) return false;
  if (UnansweredCount > 0) {
    const MouseState& next = Unanswered[0];
    if (!SamePlace(next, Answered) && next.buttons != Answered.buttons) {
      // The move first; the buttons it brought on the next call.
      Answered.column = next.column;
      Answered.row = next.row;
    } else {
      Answered = next;
      PopFront();
    }
  }
  ReportsOwed = UnansweredCount > 0;
  registers.bx = Answered.buttons;
  registers.cx = static_cast<std::uint16_t>((Answered.column - 1) * MousePixelsPerCell);
  registers.dx = static_cast<std::uint16_t>((Answered.row - 1) * MousePixelsPerCell);
  return true;
}

bool TakeMouseReportsOwed() {
  bool owed = ReportsOwed;
  ReportsOwed = false;
  return owed;
}

void ForgetMousePresses() {
  Answered.buttons = Latest.buttons;
  UnansweredCount = 0;
  if (Latest != Answered) Unanswered[UnansweredCount++] = Latest;
  ReportsOwed = false;
}

void FeedMouseDriver(const MouseReport& report) {
  Present = true;
  MouseState state{std::clamp(report.column, 1, ScreenColumns), std::clamp(report.row, 1, ScreenRows),
                   static_cast<std::uint8_t>(report.buttons & (LeftButton | RightButton))};
  Latest = state;
  const MouseState& before = UnansweredCount > 0 ? Unanswered[UnansweredCount - 1] : Answered;
  const MouseState* beforeThat =
      UnansweredCount > 1 ? &Unanswered[UnansweredCount - 2] : UnansweredCount == 1 ? &Answered : nullptr;
  if (state.buttons == before.buttons) {
    // Motion: it moves the last state waiting, unless that one is a change
    // of the buttons, whose place must stay where it was made.
    if (UnansweredCount > 0 && beforeThat->buttons == before.buttons) {
      Unanswered[UnansweredCount - 1] = state;
      return;
    }
    if (UnansweredCount == 0 && !SamePlace(state, Answered)) {
      Unanswered[UnansweredCount++] = state;
      return;
    }
    if (UnansweredCount == 0 || SamePlace(state, before)) return;
  }
  // Buttons pressed one after another in one burst, where they were, are
  // pressed at once, as the PC's driver would read them between two calls:
  // both buttons, no click.
  const bool addsButtons = (state.buttons & before.buttons) == before.buttons;
  if (UnansweredCount > 0 && addsButtons && SamePlace(state, before) &&
      (before.buttons & beforeThat->buttons) == beforeThat->buttons && before.buttons != beforeThat->buttons) {
    Unanswered[UnansweredCount - 1] = state;
    return;
  }
  if (UnansweredCount == MaxUnanswered) {
    // Never reached by a loop that polls; the latest state still wins.
    Unanswered[UnansweredCount - 1] = state;
    return;
  }
  Unanswered[UnansweredCount++] = state;
}

void ForgetMouseDriver() {
  Present = false;
  Latest = MouseState{1, 1, 0};
  Answered = MouseState{0, 0, 0};
  UnansweredCount = 0;
  ReportsOwed = false;
}

bool MouseDriverPresent() { return Present; }
