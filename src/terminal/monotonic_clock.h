#pragma once
// The time the device's waits and patience are counted in: milliseconds of
// a clock that never jumps.

#include <ctime>

inline long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
