#pragma once
// The pointer: the cell under the mouse, shown by inverting its colours in
// the visible screen's memory, and the buttons as last read.

#include <cstdint>

// Column 1 to 79 and row 1 to 24 once polled. At start the pointer stands at
// (1, 26), just past the visible screen: the first restore falls on slot 1's
// first cell, which is never shown.
extern std::int16_t PointerColumn;
extern std::int16_t PointerRow;
// LeftButton alone, RightButton alone (console/device.h), or any other
// value, no click: NoClick at start and without a mouse driver.
extern std::uint16_t PointerButtons;
constexpr std::uint16_t NoClick = 3;

// The attribute byte of the cell becomes 127 minus its value; twice restores.
void InvertCell(int column, int row);

// Takes in the input that has arrived (console.h: PollInput) and reads the
// mouse driver; on a move the old cell gets its colours back and the new
// one is inverted. Without a mouse driver only the buttons change,
// to 3 (no click).
void PollPointer();

// Begins a waiting loop's polling: a click that is over by now (made during
// a delay, an animation or the uninstall work, when nothing polled) is no
// click; a button still held is.
void StartPointerPolling();
