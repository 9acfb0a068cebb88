#include "uninstall/mov.h"

#include <cstring>

#include "console/console.h"

namespace {

// The beep after the error line.
constexpr int ErrorBeepHertz = 5000;
constexpr int ErrorBeepMs = 30;

}  // namespace

void Mov(std::uint8_t from, std::uint8_t to) {
  if (from >= SlotCount || to >= SlotCount) {
    WriteText("ERROR IN PROCEDURE MOV !!!");
    WriteLineEnd();
    Sound(ErrorBeepHertz);
    Delay(ErrorBeepMs);
    NoSound();
    while (!KeyWaiting()) {
    }
    // A slot above 3 would lie outside the screen memory: nothing is copied.
    return;
  }
  std::memmove(ScreenMemory + SlotSize * to, ScreenMemory + SlotSize * from, SlotSize);
}
