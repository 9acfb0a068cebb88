#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/device.h"
#include "terminal/terminal_session.h"

namespace {

int wakeRead = -1;
int wakeWrite = -1;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t resumed = 0;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Crashes first, then the rest whose default action ends the process.
constexpr int kDeadlySignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGQUIT, SIGTRAP,
                                  SIGSYS,  SIGXCPU, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// A stack of its own, so that even a stack overflow gives the terminal back.
alignas(16) char alternateStack[64 * 1024];

void Wake() {
  int saved = errno;
  char byte = 0;
  if (wakeWrite >= 0) (void)!write(wakeWrite, &byte, 1);
  errno = saved;
}

void OnBreak(int signal) {
  // The first break stands: a Ctrl-Break after SIGTERM must not turn an
  // end by signal into a "^C".
  if (PendingBreak == 0) PendingBreak = signal;
  Wake();
}

void OnResize(int) {
  resized = 1;
  Wake();
}

void OnStop(int) {
  int saved = errno;
  LeaveTerminalSession();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Stopped until SIGCONT, whose handler has already taken the terminal
  // back by now.
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  ResumeTerminalSession();
  resumed = 1;
  Wake();
  errno = saved;
}

void OnDeadly(int signal) {
  LeaveTerminalSession();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  // Blocked while the handler runs: delivered, now to its default action,
  // as the handler returns (a fault instead faults again, with the same
  // end).
  raise(signal);
}

// Neither end blocks (a handler's write must not, and the reader empties
// it), and neither is inherited by a program started meanwhile. Made with
// pipe and fcntl, which every POSIX system has.
bool MakeWakePipe(int (&ends)[2]) {
  if (pipe(ends) != 0) return false;
  for (int fd : ends) {
    const int status = fcntl(fd, F_GETFL);
    const int descriptor = fcntl(fd, F_GETFD);
    if (status < 0 || descriptor < 0 || fcntl(fd, F_SETFL, status | O_NONBLOCK) != 0 ||
        fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) != 0) {
      const int saved = errno;
      close(ends[0]);
      close(ends[1]);
      errno = saved;
      return false;
    }
  }
  return true;
}

bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

bool InstallTerminalSignals(char* reason, std::size_t reasonSize) {
  if (wakeRead < 0) {
    int ends[2];
    if (!MakeWakePipe(ends)) {
      std::snprintf(reason, reasonSize, "cannot make a pipe: %s", std::strerror(errno));
      return false;
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
  }

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  // Restarted, so a file operation is never cut short by a signal.
  for (int signal : kBreakSignals) {
    if (!IgnoredAtStart(signal)) Install(signal, OnBreak, SA_RESTART);
  }
  Install(SIGWINCH, OnResize, SA_RESTART);
  if (!IgnoredAtStart(SIGTSTP)) Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  // A write that meets the file-size limit then fails with EFBIG, and the
  // restore stops with its code instead of the process dying mid-write.
  Install(SIGXFSZ, SIG_IGN, 0);
  for (int signal : kDeadlySignals) {
    bool crash = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (crash || !IgnoredAtStart(signal)) Install(signal, OnDeadly, SA_ONSTACK | SA_RESTART);
  }
  return true;
}

int SignalWakeFd() { return wakeRead; }

void ClearSignalWakeups() {
  char bytes[64];
  while (read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

SignalNotes TakeSignalNotes() {
  // Cleared before the caller acts, so a signal during the act is kept for
  // next time.
  SignalNotes notes{resized != 0, resumed != 0};
  if (notes.resized) resized = 0;
  if (notes.resumed) resumed = 0;
  return notes;
}
