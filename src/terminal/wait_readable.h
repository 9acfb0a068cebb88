#pragma once
// Waiting until descriptors can be read, in one place for the terminal
// device. macOS's poll does not work on terminal devices (it reports them
// invalid), so there the wait is select's; elsewhere it is poll's. Both
// ways are built on every system, so that the tests try both.

enum class WaitWay { Poll, Select };

#if defined(__APPLE__)
inline constexpr WaitWay kThisSystemsWay = WaitWay::Select;
#else
inline constexpr WaitWay kThisSystemsWay = WaitWay::Poll;
#endif

// Waits at most timeoutMs (negative: no limit) until one of the count
// descriptors can be read without waiting, or has hung up or failed (a
// read then tells which); a descriptor of -1 is left out. ready[i] says
// which are. Returns how many are, 0 at the time limit, or -1 with errno
// set (EINTR when a signal came; select refuses descriptors from
// FD_SETSIZE on with EINVAL).
int WaitReadable(const int* fds, bool* ready, int count, int timeoutMs, WaitWay way = kThisSystemsWay);
