// Any run of writes, cursor moves, colour changes and clearing: the cursor
// stays on the 80 x 25 screen, and only slot 0 ever changes. Writes outside
// the screen memory are caught by AddressSanitizer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "support/scripted_device.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "console fuzz: %s\n", what);
  std::abort();
}

constexpr std::uint8_t Filler = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptedDevice* device = new ScriptedDevice;
  SetConsoleDevice(device);
  SetTextMode();
  ClearScreen();
  std::memset(ScreenMemory + SlotSize, Filler, SlotSize * (SlotCount - 1));

  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t op = data[i];
    const std::uint8_t arg = data[i + 1];
    switch (op % 8) {
      case 0: case 1: case 2: WriteChar(arg); break;
      case 3: MoveCursor(static_cast<std::int8_t>(arg), static_cast<std::int8_t>(op)); break;
      case 4: SetForeground(arg); break;
      case 5: SetBackground(arg); break;
      case 6: WriteLineEnd(); break;
      case 7: if (arg == 0) ClearScreen(); else WriteChar(static_cast<std::uint8_t>(arg % 16)); break;
    }
    if (CursorColumn() < 1 || CursorColumn() > ScreenColumns) Fail("cursor column off the screen");
    if (CursorRow() < 1 || CursorRow() > ScreenRows) Fail("cursor row off the screen");
  }
  for (int i = SlotSize; i < SlotSize * SlotCount; ++i)
    if (ScreenMemory[i] != Filler) Fail("a write reached past the visible screen");
  return 0;
}
