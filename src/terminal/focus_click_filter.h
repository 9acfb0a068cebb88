#pragma once
// The click that gives a terminal window the focus is meant for the window,
// yet most terminals pass it on to the program as well. A button pressed
// within FocusClickMs after a focus-in report is therefore held back until
// it is let go: its reports still move the pointer, but say it is up.

#include <cstdint>

#include "console/device.h"

class FocusClickFilter {
 public:
  static constexpr int kFocusClickMs = 300;

  // Takes the focus reports out of events and holds back the presses that
  // follow one too closely; atMs is when the events arrived. The events
  // left stay in order at the front; returns how many there are.
  int Apply(InputEvent* events, int count, long long atMs);

 private:
  bool focused_ = false;
  long long focusInMs_ = 0;
  // The buttons as the terminal last reported them, and those held back.
  std::uint8_t reported_ = 0;
  std::uint8_t heldBack_ = 0;
};
