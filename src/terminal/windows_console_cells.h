#pragma once
// What the Windows console device writes where the console has no
// virtual-terminal sequences (before Windows 10): the screen as the
// console's own cells, brought up to date from the screen diff and written
// in one call per frame, the changed rectangle of a buffer that always
// holds the whole screen; and the console's colour table set to the PC's
// 16 colours for the run. Plain code, so that it is tested everywhere.

#include <array>
#include <cstdint>

#include "console/screen_layout.h"
#include "terminal/screen_diff.h"

// One cell as the console takes it (CHAR_INFO: a UTF-16 unit, then an
// attribute word).
struct ConsoleCell {
  std::uint16_t character;
  std::uint16_t attributes;
};

// The console's attribute has the PC's layout (foreground bits 0-3,
// background bits 4-6), but its bit 7 brightens the background where the
// PC's blinks: that bit is dropped. A full block is a blank on its colour
// (screen_diff.h), foreground and background alike.
ConsoleCell ConsoleCellOf(std::uint8_t character, std::uint8_t attribute);

// Cells of the screen, 0-based, inclusive; empty when right < left.
struct CellRectangle {
  int left;
  int top;
  int right;
  int bottom;
  bool Empty() const { return right < left || bottom < top; }
};

class ConsoleCells {
 public:
  // Brings the cells up to date with frame (SlotSize bytes) at the changed
  // runs and returns the smallest rectangle that holds them all.
  CellRectangle Apply(const std::uint8_t* frame, const ChangedRun* runs, int count);

  // The whole screen, ScreenColumns cells a row, top row first: what the
  // console's write is given.
  const ConsoleCell* Cells() const { return &cells_[0][0]; }

 private:
  ConsoleCell cells_[ScreenRows][ScreenColumns] = {};
};

// The PC's 16 colours as the console's colour table (COLORREF: red in the
// low byte, then green and blue), by colour number: the console's colour
// numbers are the PC's.
std::array<std::uint32_t, 16> PcColourTable();
