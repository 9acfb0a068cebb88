#include "terminal/terminal_device.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "terminal/monotonic_clock.h"
#include "terminal/screen_diff.h"
#include "terminal/terminal_kind.h"
#include "terminal/speaker.h"
#include "terminal/terminal_look.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_signals.h"
#include "terminal/wait_readable.h"

namespace {

static_assert(MinInputEvents >= InputDecoder::kMaxEventsPerByte, "the decoder needs that room for each byte");

// The terminal's own colours, cleared, the cursor top left.
constexpr char kClearInOwnColours[] = "\033[0m\033[H\033[2J";

// /dev/tty is a device of its own that stands for the controlling
// terminal, so the test is whether fd is this session's controlling
// terminal.
bool IsControllingTerminal(int fd) { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

}  // namespace

bool TerminalDevice::opened_ = false;

TerminalDevice& TerminalDevice::Instance() {
  static TerminalDevice device;
  return device;
}

void TerminalDevice::RestoreAtExit() {
  if (opened_) Instance().Restore();
}

TerminalDevice* TerminalDevice::Open(char* reason, std::size_t reasonSize) {
  TerminalDevice& device = Instance();
  if (opened_) return &device;
  if (!OpenTerminalSession(reason, reasonSize)) return nullptr;
  if (!InstallTerminalSignals(reason, reasonSize)) return nullptr;
  TerminalLook look = LookOfThisProcess();
  if (!SetTerminalSessionExtras(LookOnTaking(look).c_str(), LookOnGivingBack(look).c_str())) {
    std::snprintf(reason, reasonSize, "the terminal's look does not fit");
    return nullptr;
  }
  const TerminalInput input = InputOfThisProcess();
  SetTerminalSessionMouse(input.mouse);
  device.decoder_.SetLineFeedIsEnter(input.lineFeedIsEnter);
  opened_ = true;
  device.renderer_.SetLook(look);
  device.showsStandardOutput_ = IsControllingTerminal(STDOUT_FILENO);
  device.ApplySize();
  std::atexit(RestoreAtExit);
  // Last, with every way out already covered.
  ResumeTerminalSession();
  return &device;
}

void TerminalDevice::ApplySize() {
  winsize size{};
  if (ioctl(TerminalSessionFd(), TIOCGWINSZ, &size) == 0) {
    renderer_.Resize(size.ws_col, size.ws_row);
  } else {
    renderer_.Resize(0, 0);
  }
}

void TerminalDevice::TakeSignals() {
  SignalNotes notes = TakeSignalNotes();
  if (notes.resized) ApplySize();
  if (notes.resumed) renderer_.Invalidate();
}

void TerminalDevice::Show() {
  if (restored_ || !framed_) return;
  TakeSignals();
  std::string_view bytes = renderer_.Render(frame_.data(), cursorColumn_, cursorRow_);
  if (!bytes.empty()) WriteToTerminal(bytes.data(), bytes.size());
}

void TerminalDevice::Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) {
  std::copy(slot0, slot0 + frame_.size(), frame_.begin());
  cursorColumn_ = cursorColumn;
  cursorRow_ = cursorRow;
  framed_ = true;
  Show();
}

// Reads what the terminal has sent; false when it has gone away.
bool TerminalDevice::ReadTerminal() {
  ssize_t count = read(TerminalSessionFd(), input_, sizeof input_);
  if (count > 0) {
    inputStart_ = 0;
    inputEnd_ = static_cast<std::size_t>(count);
    lastByteMs_ = MonotonicMs();
    readToEnd_ = true;
    return true;
  }
  return count < 0 && (errno == EINTR || errno == EAGAIN);
}

// Decodes the bytes read so far into events, as far as they have room;
// returns how many were stored.
int TerminalDevice::Decode(InputEvent* events, int capacity) {
  int stored = 0;
  if (inputStart_ < inputEnd_) {
    InputDecoder::Result result =
        decoder_.Feed(input_ + inputStart_, inputEnd_ - inputStart_, events, capacity);
    inputStart_ += result.bytesTaken;
    stored = focusClicks_.Apply(events, result.eventsStored, lastByteMs_);
    // The terminal's rows as the screen's, where it shows the bottom rows.
    for (int i = 0; i < stored; ++i) {
      if (events[i].kind == InputEvent::Kind::Mouse) events[i].mouse.row += renderer_.RowOffset();
    }
  }
  if (readToEnd_ && inputStart_ == inputEnd_ && stored < capacity) {
    stored += decoder_.EndOfRead(events + stored, capacity - stored);
    readToEnd_ = false;
  }
  int patience = decoder_.PatienceMs();
  if (inputStart_ == inputEnd_ && patience >= 0 && MonotonicMs() - lastByteMs_ >= patience) {
    stored += decoder_.Expire(events + stored, capacity - stored);
  }
  for (int i = 0; i < stored; ++i) events[i].atMs = lastByteMs_;
  return stored;
}

int TerminalDevice::WaitInput(int timeoutMs, InputEvent* events, int capacity) {
  if (restored_ || capacity < MinInputEvents) {
    WaitForSignals(MonotonicMs() + std::max(timeoutMs, 0));
    return 0;
  }
  long long deadline = timeoutMs >= 0 ? MonotonicMs() + timeoutMs : -1;
  bool timeUp = false;
  for (;;) {
    Show();
    if (PendingBreak != 0) return 0;
    if (int stored = Decode(events, capacity); stored > 0) return stored;
    if (timeUp) return 0;

    long long now = MonotonicMs();
    long long wait = deadline >= 0 ? std::max(0LL, deadline - now) : -1;
    int patience = decoder_.PatienceMs();
    if (patience >= 0) {
      long long untilDue = std::max(0LL, lastByteMs_ + patience - now);
      wait = wait < 0 ? untilDue : std::min(wait, untilDue);
    }
    // Bytes still undecoded (the last call's events had no more room) are
    // decoded before more are read.
    const int fds[2] = {inputStart_ == inputEnd_ ? TerminalSessionFd() : -1, SignalWakeFd()};
    bool readable[2] = {false, false};
    int ready = WaitReadable(fds, readable, 2, static_cast<int>(std::min(wait, 1LL << 30)));
    if (ready > 0) {
      if (readable[1]) ClearSignalWakeups();
      // A terminal that has hung up reads as nothing, or fails.
      if (readable[0] && !ReadTerminal()) {
        // No terminal, no input ever again: end as a hangup does.
        if (PendingBreak == 0) PendingBreak = SIGHUP;
        return 0;
      }
    } else if (ready < 0 && errno != EINTR) {
      return 0;
    }
    // Bytes just read may all be swallowed (a long paste) while more wait
    // behind them: the time is up only once what has arrived is read, so
    // that a wait of no time delivers all of it.
    timeUp = deadline >= 0 && MonotonicMs() >= deadline && inputStart_ == inputEnd_;
  }
}

void TerminalDevice::WaitForSignals(long long untilMs) {
  for (;;) {
    Show();
    long long left = untilMs - MonotonicMs();
    if (left <= 0) return;
    const int wake = SignalWakeFd();
    bool woken = false;
    if (WaitReadable(&wake, &woken, 1, static_cast<int>(std::min(left, 1LL << 30))) > 0) ClearSignalWakeups();
  }
}

long long TerminalDevice::NowMs() const { return MonotonicMs(); }

void TerminalDevice::Sleep(int ms) { WaitForSignals(MonotonicMs() + std::max(ms, 0)); }

void TerminalDevice::ToneOn(int hertz) {
  if (restored_ || hertz <= 18) return;
  NoteToneSounding(true);
  if (StartSpeaker(TerminalSessionFd(), hertz)) {
    toneBySpeaker_ = true;
    return;
  }
  NoteToneSounding(false);
  Bell();
}

void TerminalDevice::ToneOff() {
  if (!toneBySpeaker_) return;
  StopSpeaker(TerminalSessionFd());
  toneBySpeaker_ = false;
  NoteToneSounding(false);
}

void TerminalDevice::Bell() {
  if (!restored_) WriteToTerminal("\a", 1);
}

void TerminalDevice::Restore() {
  if (restored_) return;
  restored_ = true;
  toneBySpeaker_ = false;
  if (framed_ && ClearedBlack(frame_.data())) {
    WriteToTerminal(kClearInOwnColours, sizeof kClearInOwnColours - 1);
  }
  CloseTerminalSession();
}
