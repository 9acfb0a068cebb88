#include "console/mouse_driver.h"

#include <algorithm>

#include "console/console.h"

namespace {

constexpr int PixelsPerCell = 8;

bool Present = false;
int Column = 1;
int Row = 1;
std::uint8_t Held = 0;
// Buttons pressed since the last call: a click whose release came in the
// same read as its press must still be seen once.
std::uint8_t Pressed = 0;

}  // namespace

bool CallMouseDriver(MouseRegisters& registers) {
  PollInput();
  if (!Present || registers.ax != 3) return false;
  registers.bx = static_cast<std::uint16_t>(Held | Pressed);
  registers.cx = static_cast<std::uint16_t>((Column - 1) * PixelsPerCell);
  registers.dx = static_cast<std::uint16_t>((Row - 1) * PixelsPerCell);
  Pressed = 0;
  return true;
}

void FeedMouseDriver(const MouseReport& report) {
  Present = true;
  Column = std::clamp(report.column, 1, ScreenColumns);
  Row = std::clamp(report.row, 1, ScreenRows);
  Held = report.buttons & 3;
  Pressed |= Held;
}

void ForgetMouseDriver() {
  Present = false;
  Column = 1;
  Row = 1;
  Held = 0;
  Pressed = 0;
}

bool MouseDriverPresent() { return Present; }
