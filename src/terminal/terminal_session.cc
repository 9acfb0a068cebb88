#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "terminal/monotonic_clock.h"
#include "terminal/speaker.h"
#include "terminal/wait_readable.h"

namespace {

// Normal tracking, button-event tracking, any-event tracking, SGR encoding
// (unless the session goes without the mouse), then focus reports, bracketed
// paste and application keypad mode, in which the keypad's Enter is ESC O M
// where it would otherwise be byte 10 (tmux); off again in the reverse
// order, the mouse's modes always, which costs nothing where they were not
// on.
constexpr char kMouseOnBytes[] = "\033[?1000h\033[?1002h\033[?1003h\033[?1006h";
constexpr char kEnterBytes[] = "\033[?1004h\033[?2004h\033=";
constexpr char kLeaveBytes[] =
    "\033>\033[?2004l\033[?1004l"
    "\033[?1006l\033[?1003l\033[?1002l\033[?1000l\033[?25h\033[0m";
// A status request: its reply comes after every report the terminal sent
// before it saw reporting turned off.
constexpr char kStatusRequest[] = "\033[5n";
constexpr int kReplyWaitMs = 100;

// Room for the device's own bytes: 16 palette entries of 10 bytes, say.
constexpr std::size_t kExtraCapacity = 256;

struct Session {
  int fd = -1;
  termios saved{};
  termios raw{};
  volatile std::sig_atomic_t open = 0;
  volatile std::sig_atomic_t inRaw = 0;
  volatile std::sig_atomic_t taken = 0;  // raw mode has been taken once
  volatile std::sig_atomic_t toneSounding = 0;
  bool mouse = true;
  char onTaking[kExtraCapacity] = {};
  std::size_t onTakingSize = 0;
  char onGivingBack[kExtraCapacity] = {};
  std::size_t onGivingBackSize = 0;
};

Session session;

termios MakeRaw(termios settings) {
  // Every byte as typed: no signals from keys (Ctrl-C is byte 3, Ctrl-Z
  // byte 26), no flow control, no CR translation, no echo. Output
  // processing stays, so a line written to standard output still ends
  // with CR LF. A break condition (the Linux console's Ctrl-Break) still
  // raises SIGINT, as Ctrl-Break does on the PC.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  settings.c_iflag |= BRKINT;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// Reads and drops input until the reply to the status request (ESC [ n n)
// has come, or the terminal stays silent for too long.
void SwallowUntilStatusReply(int fd) {
  long long deadline = MonotonicMs() + kReplyWaitMs;
  int matched = 0;  // 0 nothing, 1 ESC, 2 ESC [, 3 ESC [ digits
  for (;;) {
    long long left = deadline - MonotonicMs();
    if (left <= 0) return;
    bool readable = false;
    int ready = WaitReadable(&fd, &readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    unsigned char bytes[256];
    ssize_t count = read(fd, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) {
      unsigned char byte = bytes[i];
      if (byte == 0x1B) {
        matched = 1;
      } else if (matched == 1 && byte == '[') {
        matched = 2;
      } else if ((matched == 2 || matched == 3) && byte >= '0' && byte <= '9') {
        matched = 3;
      } else if (matched == 3 && byte == 'n') {
        return;
      } else {
        matched = 0;
      }
    }
  }
}

}  // namespace

bool WriteToTerminal(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(session.fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OpenTerminalSession(char* reason, std::size_t reasonSize) {
  if (session.fd >= 0) return true;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::snprintf(reason, reasonSize, "no terminal: /dev/tty: %s", std::strerror(errno));
    return false;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    std::snprintf(reason, reasonSize, "no terminal: /dev/tty: %s", std::strerror(errno));
    close(fd);
    return false;
  }
  session.fd = fd;
  session.saved = saved;
  session.raw = MakeRaw(saved);
  session.open = 1;
  return true;
}

int TerminalSessionFd() { return session.fd; }

void LeaveTerminalSession() {
  if (!session.inRaw) return;
  session.inRaw = 0;
  if (session.toneSounding) {
    StopSpeaker(session.fd);
    session.toneSounding = 0;
  }
  // Still in raw mode, so nothing that arrives now is echoed.
  if (WriteToTerminal(kLeaveBytes, sizeof kLeaveBytes - 1) &&
      WriteToTerminal(session.onGivingBack, session.onGivingBackSize) &&
      WriteToTerminal(kStatusRequest, sizeof kStatusRequest - 1)) {
    SwallowUntilStatusReply(session.fd);
  }
  // TCSAFLUSH also drops what is left unread.
  tcsetattr(session.fd, TCSAFLUSH, &session.saved);
}

void ResumeTerminalSession() {
  if (!session.open) return;
  // Marked first: a stop that comes in between then still gives the
  // terminal back.
  session.inRaw = 1;
  // The first time, what was typed before is dropped: keys meant for the
  // shell (a second Enter) must not answer the program's question. Not
  // after a stop: this then runs in a handler, and dropping input that a
  // poll has just announced would leave the read after it waiting.
  tcsetattr(session.fd, session.taken ? TCSADRAIN : TCSAFLUSH, &session.raw);
  session.taken = 1;
  if (session.mouse) WriteToTerminal(kMouseOnBytes, sizeof kMouseOnBytes - 1);
  WriteToTerminal(kEnterBytes, sizeof kEnterBytes - 1);
  WriteToTerminal(session.onTaking, session.onTakingSize);
}

bool SetTerminalSessionExtras(const char* onTaking, const char* onGivingBack) {
  std::size_t takingSize = std::strlen(onTaking);
  std::size_t givingBackSize = std::strlen(onGivingBack);
  if (takingSize > kExtraCapacity || givingBackSize > kExtraCapacity) return false;
  std::memcpy(session.onTaking, onTaking, takingSize);
  session.onTakingSize = takingSize;
  std::memcpy(session.onGivingBack, onGivingBack, givingBackSize);
  session.onGivingBackSize = givingBackSize;
  return true;
}

void SetTerminalSessionMouse(bool reportMouse) { session.mouse = reportMouse; }

void CloseTerminalSession() {
  if (!session.open) return;
  // Kept from the handlers meanwhile: a stop or resume halfway through
  // would undo the close.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  session.open = 0;
  LeaveTerminalSession();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void NoteToneSounding(bool sounding) { session.toneSounding = sounding ? 1 : 0; }
