#include "console/mouse_driver.h"

#include <algorithm>

#include "console/screen_layout.h"

namespace {

bool Present = false;
int Column = 1;
int Row = 1;
std::uint8_t Held = 0;
// Buttons down in any report since the last answer that gave buttons.
std::uint8_t Pressed = 0;
// The cell the last answer gave; (0, 0) before the first.
int AnsweredColumn = 0;
int AnsweredRow = 0;
bool ButtonsOwed = false;

}  // namespace

bool CallMouseDriver(MouseRegisters& registers) {
  if (!Present || registers.ax != MousePositionService) return false;
  if (Column != AnsweredColumn || Row != AnsweredRow) {
    AnsweredColumn = Column;
    AnsweredRow = Row;
    registers.bx = 0;
    ButtonsOwed = (Held | Pressed) != 0;
  } else {
    registers.bx = static_cast<std::uint16_t>(Held | Pressed);
    Pressed = 0;
    ButtonsOwed = false;
  }
  registers.cx = static_cast<std::uint16_t>((Column - 1) * MousePixelsPerCell);
  registers.dx = static_cast<std::uint16_t>((Row - 1) * MousePixelsPerCell);
  return true;
}

bool TakeMouseButtonsOwed() {
  bool owed = ButtonsOwed;
  ButtonsOwed = false;
  return owed;
}

void ForgetMousePresses() {
  Pressed = 0;
  ButtonsOwed = false;
}

void FeedMouseDriver(const MouseReport& report) {
  Present = true;
  Column = std::clamp(report.column, 1, ScreenColumns);
  Row = std::clamp(report.row, 1, ScreenRows);
  Held = report.buttons & (LeftButton | RightButton);
  Pressed |= Held;
}

void ForgetMouseDriver() {
  Present = false;
  Column = 1;
  Row = 1;
  Held = 0;
  Pressed = 0;
  AnsweredColumn = 0;
  AnsweredRow = 0;
  ButtonsOwed = false;
}

bool MouseDriverPresent() { return Present; }
