#include "dialogs/pointer.h"

#include "console/console.h"
#include "console/mouse_driver.h"

namespace {

// An attribute and its inverted form add up to this: white on green (0x2F)
// shows as black on magenta (0x50).
constexpr int InvertedAttribute = 127;

}  // namespace

std::int16_t PointerColumn = 1;
std::int16_t PointerRow = ScreenRows + 1;
std::uint16_t PointerButtons = NoClick;
std::uint16_t PointerClick = 0;

namespace {

// The buttons a press can click with: those seen up since the loop began.
std::uint16_t Armed = 0;

}  // namespace

void InvertCell(int column, int row) {
  std::uint8_t& attribute = ScreenMemory[CellOffset(column, row) + 1];
  attribute = static_cast<std::uint8_t>(InvertedAttribute - attribute);
}

void PollPointer() {
  // The driver answers from what the console has taken in.
  PollInput();
  MouseRegisters registers{MousePositionService, NoClick, 0, 0};
  bool answered = CallMouseDriver(registers);
  PointerButtons = registers.bx;
  const bool oneButton = PointerButtons == LeftButton || PointerButtons == RightButton;
  PointerClick = oneButton && (PointerButtons & Armed) != 0 ? PointerButtons : 0;
  Armed = static_cast<std::uint16_t>(~PointerButtons & (LeftButton | RightButton));
  // Without a driver the position means nothing: the pointer is not shown.
  if (!answered) return;

  // To the nearest cell; the last column and row are never the pointer's.
  int column = (registers.cx + MousePixelsPerCell / 2) / MousePixelsPerCell + 1;
  int row = (registers.dx + MousePixelsPerCell / 2) / MousePixelsPerCell + 1;
  if (column > ScreenColumns - 1) column = ScreenColumns - 1;
  if (row > ScreenRows - 1) row = ScreenRows - 1;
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
  // A button held through the start was pressed before it: the poll reads
  // it down without a click, and it arms only once seen up.
  Armed = 0;
  PollPointer();
}
