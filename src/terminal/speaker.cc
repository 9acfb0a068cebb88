#include "terminal/speaker.h"

#if defined(__linux__)

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace {

// The PC's timer clock, which KIOCSOUND divides like the speaker's timer.
constexpr long kTimerHertz = 1193180;

}  // namespace

bool StartSpeaker(int fd, int hertz) {
  return hertz > 0 && ioctl(fd, KIOCSOUND, static_cast<int>(kTimerHertz / hertz)) == 0;
}

void StopSpeaker(int fd) { ioctl(fd, KIOCSOUND, 0); }

#else

bool StartSpeaker(int, int) { return false; }

void StopSpeaker(int) {}

#endif
