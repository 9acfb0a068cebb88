/*
 * Waits for input on a few descriptors by either of two system calls that fill ready and count it
 * alike. WaitReadable checks count before choosing the way, because the poll way copies into a
 * fixed array. A failed wait, an interrupted one included, returns -1 at once and leaves ready
 * unwritten.
 */
#include "terminal/wait_readable.h"

#include <poll.h>
#include <sys/select.h>

#include <cerrno>

namespace {

// The most descriptors one wait takes: the terminal and the signals' pipe.
constexpr int kMaxDescriptors = 4;

int WaitByPoll(const int* fds, bool* ready, int count, int timeoutMs) {
  pollfd polled[kMaxDescriptors];
  // poll passes over a negative descriptor and reports no events for it, so the entries keep the
  // indexes of fds.
  for (int i = 0; i < count; ++i) polled[i] = pollfd{fds[i], POLLIN, 0};
  const int result = poll(polled, static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
  if (result < 0) return -1;
  int readyCount = 0;
  for (int i = 0; i < count; ++i) {
    // A hang-up or an error is for the read to report.
    ready[i] = fds[i] >= 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (ready[i]) ++readyCount;
  }
  return readyCount;
}

int WaitBySelect(const int* fds, bool* ready, int count, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  // Stays -1 when every descriptor is left out: select then watches none and just sleeps until the
  // limit.
  int highest = -1;
  for (int i = 0; i < count; ++i) {
    if (fds[i] < 0) continue;
    // FD_SET on such a descriptor would write outside the set.
    if (fds[i] >= FD_SETSIZE) {
      errno = EINVAL;
      return -1;
    }
    FD_SET(fds[i], &readable);
    if (fds[i] > highest) highest = fds[i];
  }
  // 1500 ms becomes 1 s and 500000 us.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // select reports a hang-up or an error as readable.
  const int result = select(highest + 1, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit);
  if (result < 0) return -1;
  int readyCount = 0;
  for (int i = 0; i < count; ++i) {
    ready[i] = fds[i] >= 0 && FD_ISSET(fds[i], &readable);
    if (ready[i]) ++readyCount;
  }
  return readyCount;
}

}  // namespace

int WaitReadable(const int* fds, bool* ready, int count, int timeoutMs, WaitWay way) {
  if (count < 0 || count > kMaxDescriptors) {
    errno = EINVAL;
    return -1;
  }
  return way == WaitWay::Select ? WaitBySelect(fds, ready, count, timeoutMs)
                                : WaitByPoll(fds, ready, count, timeoutMs);
}
