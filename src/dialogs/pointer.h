#pragma once
// The pointer: the cell under the mouse, shown by inverting its colours in
// the visible screen's memory, the buttons as last read, and the click a
// waiting loop takes from them.

#include <cstdint>

// Column 1 to 79 and row 1 to 24 once polled. At start the pointer stands at
// (1, 26), just past the visible screen: the first restore falls on slot 1's
// first cell, which is never shown.
extern std::int16_t PointerColumn;
extern std::int16_t PointerRow;
// The buttons as last read: LeftButton, RightButton (console/device.h),
// both, none, or NoClick at start and without a mouse driver.
extern std::uint16_t PointerButtons;
constexpr std::uint16_t NoClick = 3;
// The click of the last poll: LeftButton or RightButton when that poll read
// that button alone, pressed since the waiting loop started polling and
// seen up by it before; otherwise 0. A button already down when the loop
// started is no click until it has been let go and pressed again.
extern std::uint16_t PointerClick;

// The attribute byte of the cell becomes 127 minus its value; twice restores.
void InvertCell(int column, int row);

// Takes in the input that has arrived (console.h: PollInput) and reads the
// mouse driver; on a move the old cell gets its colours back and the new
// one is inverted. Without a mouse driver only the buttons change,
// to 3 (no click).
void PollPointer();

// Begins a waiting loop's polling: what the mouse did while nothing polled
// (during a delay, an animation or the uninstall work) is forgotten but
// where it is now, and the pointer moves there; no button down now can
// click until it is let go.
void StartPointerPolling();
