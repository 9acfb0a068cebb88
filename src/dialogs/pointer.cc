#include "dialogs/pointer.h"

#include "console/console.h"
#include "console/mouse_driver.h"

std::int16_t PointerColumn = 1;
std::int16_t PointerRow = 26;
std::uint16_t PointerButtons = 3;

void InvertCell(int column, int row) {
  std::uint8_t& attribute = ScreenMemory[((row - 1) * ScreenColumns + column) * 2 - 1];
  attribute = static_cast<std::uint8_t>(127 - attribute);
}

void PollPointer() {
  // The driver answers from what the console has taken in.
  PollInput();
  MouseRegisters registers{3, 3, 0, 0};
  bool answered = CallMouseDriver(registers);
  PointerButtons = registers.bx;
  // Without a driver the position means nothing: the pointer is not shown.
  if (!answered) return;

  int column = (registers.cx + 4) / 8 + 1;
  int row = (registers.dx + 4) / 8 + 1;
  if (column > 79) column = 79;
  if (row > 24) row = 24;
  if (column < 1) column = 1;
  if (row < 1) row = 1;

  if (row != PointerRow || column != PointerColumn) {
    InvertCell(PointerColumn, PointerRow);
    PointerColumn = static_cast<std::int16_t>(column);
    PointerRow = static_cast<std::int16_t>(row);
    InvertCell(column, row);
  }
}

void StartPointerPolling() {
  // What has arrived by now came while nothing polled.
  PollInput();
  ForgetMousePresses();
}
