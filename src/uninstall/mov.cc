#include "uninstall/mov.h"

#include <cstring>

#include "console/console.h"

void Mov(std::uint8_t from, std::uint8_t to) {
  if (from >= SlotCount || to >= SlotCount) {
    WriteText("ERROR IN PROCEDURE MOV !!!");
    WriteLineEnd();
    Sound(5000);
    Delay(30);
    NoSound();
    while (!KeyWaiting()) {
    }
    // A slot above 3 would lie outside the screen memory: nothing is copied.
    return;
  }
  std::memmove(ScreenMemory + SlotSize * to, ScreenMemory + SlotSize * from, SlotSize);
}
