/*
 * Defines the break flag and the default clock for devices.
 */
#include "console/device.h"

#include <chrono>

volatile std::sig_atomic_t PendingBreak = 0;

long long ConsoleDevice::NowMs() const {
  // The steady clock's epoch is arbitrary, so only differences mean anything.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
