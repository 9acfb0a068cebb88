#include "support/pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <initializer_list>

#if defined(__APPLE__) || defined(__NetBSD__) || defined(__OpenBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <pty.h>
#include <utmp.h>
#endif

bool OpenPty(int columns, int rows, const termios* settings, PtyPair* pair) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // openpty's settings are not const on every system.
  termios copy{};
  if (settings != nullptr) copy = *settings;
  if (openpty(&pair->master, &pair->slave, nullptr, settings != nullptr ? &copy : nullptr, &size) != 0) return false;
  for (int fd : {pair->master, pair->slave}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return true;
}

pid_t ForkOnPty(const PtyPair& pair) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(pair.master);
    // login_tty makes a new session with the slave side as its controlling
    // terminal, puts it on 0, 1 and 2, and closes the descriptor it had.
    if (login_tty(pair.slave) != 0) _exit(127);
  }
  return pid;
}

void ClosePty(PtyPair* pair) {
  for (int* fd : {&pair->master, &pair->slave}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}
