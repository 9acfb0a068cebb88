#pragma once
// The mouse driver, interrupt 33h, as far as the program uses it: service 3,
// position and buttons. It is fed with the device's mouse reports; until the
// first report arrives there is no driver and a call answers nothing.

#include <cstdint>

#include "console/device.h"

struct MouseRegisters {
  std::uint16_t ax;
  std::uint16_t bx;
  std::uint16_t cx;
  std::uint16_t dx;
};

// With AX = 3 and a driver present: BX the buttons (bit 0 left, bit 1
// right), CX and DX the position in virtual pixels, 8 x 8 to a cell, so cell
// (c, r) reads as ((c - 1) * 8, (r - 1) * 8). A button pressed since the last
// call reads as held on this call even if already released, so a quick click
// is never lost between two calls. First lets the device deliver what has
// arrived. Any other service, or no driver, leaves the registers as they
// were. Returns whether a driver answered.
bool CallMouseDriver(MouseRegisters& registers);

// A mouse report from the device; the first one installs the driver.
void FeedMouseDriver(const MouseReport& report);
// Back to no driver.
void ForgetMouseDriver();
bool MouseDriverPresent();
