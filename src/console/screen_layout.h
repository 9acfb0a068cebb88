#pragma once
// The layout of the PC's colour text screen memory: 80 x 25 cells of a
// character byte and an attribute byte, in four slots one after another.
// Slot 0 is the visible screen; the others are plain storage. Positions
// are 1-based, column first.

#include <cstddef>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int SlotSize = ScreenColumns * ScreenRows * 2;
constexpr int SlotCount = 4;

// Where cell (column, row) of a slot starts: its character byte, with its
// attribute right after.
constexpr std::size_t CellOffset(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * ScreenColumns + (column - 1)) * 2);
}
