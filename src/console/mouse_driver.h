#pragma once
// The mouse driver, interrupt 33h, as far as the program uses it: service 3,
// position and buttons. It is plain state, fed with the device's mouse
// reports by the console's input pump (console.h: PollInput, KeyWaiting);
// it never asks for input itself, so a caller that wants the latest
// position pumps first. Until the first report arrives there is no driver
// and a call answers nothing.
//
// The PC's driver answers with the buttons held at the moment of the call,
// and the program's waiting loops call it without pause. Reports here come
// in bursts, a press and its release, or a press and the motion after it,
// often in one read. So the driver answers, one call at a time, what a loop
// polling without pause would have seen, in the order it happened: every
// change of the buttons is answered on a call of its own, at the position
// the report that made it gave; when that position is new, a call first
// answers the move alone, as the pointer would have stood there before the
// press. Motion without a change of the buttons is answered at its latest
// position. What happened while no loop polled is forgotten when a loop
// starts (ForgetMousePresses).

#include <cstdint>

#include "console/device.h"

// Service 3 (AX = 3): position and buttons, the one the program calls.
constexpr std::uint16_t MousePositionService = 3;
// The driver's virtual screen has 8 x 8 pixels to a text cell.
constexpr int MousePixelsPerCell = 8;

struct MouseRegisters {
  std::uint16_t ax;
  std::uint16_t bx;
  std::uint16_t cx;
  std::uint16_t dx;
};

// With AX = 3 and a driver present: BX the buttons (bit 0 left, bit 1
// right), CX and DX the position in virtual pixels, 8 x 8 to a cell, so cell
// (c, r) reads as ((c - 1) * 8, (r - 1) * 8). Any other service, or no
// driver, leaves the registers as they were. Returns whether a driver
// answered.
bool CallMouseDriver(MouseRegisters& registers);

// True once after a call that left reports to answer on the next calls: a
// caller about to wait for input should come round at once.
bool TakeMouseReportsOwed();

// Forgets every report not answered yet but the latest: the next call
// answers the buttons held now at the latest position, in one call. From
// then on a press counts only if it comes while the caller polls. Pumped
// first, the reports that have arrived are among those forgotten.
void ForgetMousePresses();

// A mouse report from the device, handed on by the console's input pump;
// the first one installs the driver.
void FeedMouseDriver(const MouseReport& report);
// Back to no driver.
void ForgetMouseDriver();
bool MouseDriverPresent();
