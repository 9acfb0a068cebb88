#include "terminal/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/event_text.h"
#include "support/pty.h"
#include "terminal/monotonic_clock.h"
#include "terminal/terminal_session.h"

namespace {

// A child process on a pseudo-terminal of its own, as the program runs under
// a terminal emulator. The test is the emulator: it reads what the child
// draws, answers its status requests, types keys and sends signals. The
// child reports back through a pipe, one line per report, and waits for the
// test's go-ahead through another. Every wait is bounded (5 s).
class PtyChild {
 public:
  struct Pipes {
    int report;
    int go;
  };
  // Runs in the child; its return value is the exit status.
  using Body = std::function<int(Pipes)>;

  // A terminal in the usual cooked state, so that raw mode and its undoing
  // both show.
  static termios Cooked() {
    termios settings{};
    settings.c_iflag = ICRNL | IXON | IUTF8 | BRKINT;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD;
    settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VQUIT] = 28;
    settings.c_cc[VERASE] = 127;
    settings.c_cc[VKILL] = 21;
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VSTART] = 17;
    settings.c_cc[VSTOP] = 19;
    settings.c_cc[VSUSP] = 26;
    settings.c_cc[VMIN] = 1;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    return settings;
  }

  // With asJob, the child is a job under a small shell (the session leader
  // on the terminal), as job control needs: a stop is only ever obeyed in a
  // process group that someone in the session could continue. The shell
  // reports the job's stops and its end ("stopped 20", "exited 0").
  explicit PtyChild(const Body& body, int columns = 80, int rows = 25, bool asJob = false) {
    int report[2];
    int go[2];
    if (pipe(report) != 0 || pipe(go) != 0) return;
    termios cooked = Cooked();
    PtyPair pty;
    if (!OpenPty(columns, rows, &cooked, &pty)) return;
    pid_ = ForkOnPty(pty);
    if (pid_ == 0) {
      close(report[0]);
      close(go[1]);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      Pipes pipes{report[1], go[0]};
      _exit(asJob ? RunAsJob(body, pipes) : body(pipes));
    }
    close(report[1]);
    close(go[0]);
    report_ = report[0];
    go_ = go[1];
    master_ = pty.master;
    // Held open so the terminal, and its settings, outlive the child.
    slave_ = pty.slave;
  }

  ~PtyChild() {
    pid_t job = master_ >= 0 ? tcgetpgrp(master_) : -1;
    if (job > 0 && job != pid_) kill(job, SIGKILL);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_, go_}) {
      if (fd >= 0) close(fd);
    }
  }

  bool started() const { return pid_ > 0 && slave_ >= 0; }
  // The terminal's foreground process group: the job's.
  pid_t job() const { return tcgetpgrp(master_); }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string& output() const { return output_; }

  // The child's next report line, or "" when none comes.
  std::string NextReport() {
    std::string line;
    PumpUntil([&] {
      std::size_t end = reports_.find('\n', reportsRead_);
      if (end == std::string::npos) return false;
      line = reports_.substr(reportsRead_, end - reportsRead_);
      reportsRead_ = end + 1;
      return true;
    });
    return line;
  }

  // Reads until the output from `from` on holds the bytes.
  bool AwaitOutput(std::string_view bytes, std::size_t from = 0) {
    return PumpUntil([&] { return output_.find(bytes, from) != std::string::npos; });
  }

  void Type(std::string_view bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  void Go() { (void)!write(go_, "g", 1); }

  termios Settings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
  }

  // The status as waitpid gives it once the child ends or stops; -1 when
  // it does neither.
  int AwaitStatus() {
    int status = -1;
    bool done = PumpUntil([&] {
      pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
      if (got == pid_ && !WIFSTOPPED(status)) reaped_ = true;
      return got == pid_;
    });
    return done ? status : -1;
  }

 private:
  static int RunAsJob(const Body& body, Pipes pipes) {
    // Both the shell and the job hand the terminal to the job, whichever runs
    // first; a process outside the foreground group that does so is sent
    // SIGTTOU, so each ignores it for the call, as job-control shells do.
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      GiveTerminalTo(getpid());
      _exit(body(pipes));
    }
    setpgid(job, job);
    GiveTerminalTo(job);
    for (;;) {
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job) return 1;
      if (WIFSTOPPED(status)) {
        ReportLine(pipes, "stopped " + std::to_string(WSTOPSIG(status)));
      } else {
        ReportLine(pipes, "exited " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        return 0;
      }
    }
  }

  static void GiveTerminalTo(pid_t group) {
    void (*previous)(int) = signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, group);
    signal(SIGTTOU, previous);
  }

  static void ReportLine(const Pipes& pipes, const std::string& line) {
    std::string text = line + "\n";
    (void)!write(pipes.report, text.data(), text.size());
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const long long start = MonotonicMs();
    for (;;) {
      if (done()) return true;
      if (MonotonicMs() - start > 5000) return false;
      pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
      poll(fds, 2, 10);
      char bytes[4096];
      if ((fds[0].revents & POLLIN) != 0) {
        ssize_t count = read(master_, bytes, sizeof bytes);
        if (count > 0) output_.append(bytes, static_cast<std::size_t>(count));
        AnswerStatusRequests();
      }
      if ((fds[1].revents & POLLIN) != 0) {
        ssize_t count = read(report_, bytes, sizeof bytes);
        if (count > 0) reports_.append(bytes, static_cast<std::size_t>(count));
      }
    }
  }

  // As a terminal does: "all is well" to every ESC [ 5 n.
  void AnswerStatusRequests() {
    for (std::size_t at; (at = output_.find("\033[5n", answered_)) != std::string::npos;) {
      Type("\033[0n");
      answered_ = at + 4;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;
  int go_ = -1;
  bool reaped_ = false;
  std::string output_;
  std::string reports_;
  std::size_t reportsRead_ = 0;
  std::size_t answered_ = 0;
};

// Mouse reporting, then focus reports, bracketed paste and application
// keypad mode; off in reverse.
const std::string kMouseOn = "\033[?1000h\033[?1002h\033[?1003h\033[?1006h";
const std::string kReportingOn = kMouseOn + "\033[?1004h\033[?2004h\033=";
const std::string kReportingOff = "\033>\033[?2004l\033[?1004l\033[?1006l\033[?1003l\033[?1002l\033[?1000l";

// --- In the child

void Report(const PtyChild::Pipes& pipes, const std::string& line) {
  std::string text = line + "\n";
  (void)!write(pipes.report, text.data(), text.size());
}


void AwaitGo(const PtyChild::Pipes& pipes) {
  char byte;
  (void)!read(pipes.go, &byte, 1);
}

TerminalDevice* OpenDevice(const PtyChild::Pipes& pipes) {
  char reason[200] = "";
  TerminalDevice* device = TerminalDevice::Open(reason, sizeof reason);
  if (device == nullptr) Report(pipes, std::string("no device: ") + reason);
  return device;
}

// A green screen with HELLO at the top left.
void PresentHello(TerminalDevice* device) {
  std::array<std::uint8_t, 4000> frame{};
  for (std::size_t i = 0; i < frame.size(); i += 2) {
    frame[i] = ' ';
    frame[i + 1] = 0x2F;
  }
  const char* hello = "HELLO";
  for (int i = 0; i < 5; ++i) frame[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(hello[i]);
  device->Present(frame.data(), 6, 1);
}

// The variables that tell the terminal's kind (terminal_kind.h), as a plain
// xterm has them, whatever the environment the tests run in.
void AsInAPlainXterm() {
  for (const char* name : {"STY", "TMUX", "ALACRITTY_WINDOW_ID", "ALACRITTY_SOCKET", "ALACRITTY_LOG"}) unsetenv(name);
  setenv("TERM", "xterm-256color", 1);
}

// Opens, shows HELLO, reports "open", then reports every event until the
// key q; then restores, reports "restored" and waits for the go-ahead.
int EchoEventsUntilQ(PtyChild::Pipes pipes) {
  AsInAPlainXterm();
  TerminalDevice* device = OpenDevice(pipes);
  if (device == nullptr) return 1;
  PresentHello(device);
  Report(pipes, "open");
  for (bool quit = false; !quit;) {
    InputEvent events[8];
    int count = device->WaitInput(5000, events, 8);
    if (count == 0) {
      Report(pipes, "nothing");
      return 2;
    }
    for (int i = 0; i < count; ++i) {
      Report(pipes, EventText(events[i]));
      quit = quit || (events[i].kind == InputEvent::Kind::Key && events[i].key.character == 'q');
    }
  }
  device->Restore();
  Report(pipes, "restored");
  AwaitGo(pipes);
  return 0;
}

// --- In the test

void ExpectSettingsAsFound(const termios& settings) {
  termios found = PtyChild::Cooked();
  EXPECT_EQ(settings.c_iflag, found.c_iflag);
  EXPECT_EQ(settings.c_oflag, found.c_oflag);
  EXPECT_EQ(settings.c_lflag, found.c_lflag);
  EXPECT_EQ(settings.c_cflag, found.c_cflag);
  EXPECT_EQ(0, std::memcmp(settings.c_cc, found.c_cc, sizeof found.c_cc));
}

void ExpectRaw(const termios& settings) {
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | ICRNL | IGNBRK), 0u);
  EXPECT_NE(settings.c_iflag & BRKINT, 0u) << "a break condition must still raise SIGINT";
  EXPECT_NE(settings.c_oflag & OPOST, 0u) << "a line on standard output still needs its CR";
}

// Mouse, focus and paste reporting went on, and later off again in the
// reverse order.
void ExpectReportingOnThenOff(const std::string& output) {
  std::size_t on = output.find(kReportingOn);
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(output.find(kReportingOff, on), std::string::npos);
}

TEST(TerminalDevice, TakesRawModeAndGivesTheSettingsBackOnRestore) {
  PtyChild child(EchoEventsUntilQ);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.NextReport(), "open");
  ExpectRaw(child.Settings());

  struct Typed {
    std::string bytes;
    std::string event;
  };
  const Typed typed[] = {
      {"\x03", "3/46"},                 // Ctrl-C is a key, not a signal
      {"\x1a", "26/44"},                // so is Ctrl-Z
      {"\r", "13/28"},
      {"\x1b[A", "0/72"},
      {"\x1b", "27/1"},                 // by the time-out
      {"\x1b[<0;5;6M", "m(5,6,1)"},
      {"\x1b[<0;5;6m", "m(5,6,0)"},
      {"\x1b[I\x1b[<0;5;6M", "m(5,6,0)"},  // the click that focused the window
      {"\x1b[<0;5;6m", "m(5,6,0)"},
      {"\x1b[200~q\r\x1b[201~\n", "10/36"},  // a paste is no keys; Ctrl-J no Enter
      {"\x1b\r", "0/28"},                    // Alt-Enter, no Esc
      {"\x1b]", "0/27"},                      // Alt-], alone in its read
      {"\r", "13/28"},                        // so the Enter after it counts
      {"\x1bP", "0/25"},                      // Alt-Shift-P
      {"\x1b", "27/1"},                       // and the Esc after it
      {"\x1bOM", "13/28"},                    // the keypad's Enter
      {"q", "113/16"},
  };
  for (const Typed& key : typed) {
    child.Type(key.bytes);
    EXPECT_EQ(child.NextReport(), key.event) << testing::PrintToString(key.bytes);
  }
  ASSERT_EQ(child.NextReport(), "restored");
  ExpectSettingsAsFound(child.Settings());
  ExpectReportingOnThenOff(child.output());
  child.Go();
  int status = child.AwaitStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalDevice, TerminalsKindDecidesTheMouseAndWhatByte10Is) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> environment;
    bool mouse;
    const char* byte10;
  };
  const Case cases[] = {
      {"a plain xterm", {}, true, "10/36"},
      {"GNU screen", {{"STY", "123.pts-0.host"}, {"TERM", "screen"}}, false, "10/36"},
      {"tmux inside GNU screen", {{"STY", "123.pts-0.host"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, true, "10/36"},
      {"Alacritty", {{"ALACRITTY_WINDOW_ID", "4194306"}}, true, "13/28"},
      {"Alacritty by its TERM", {{"TERM", "alacritty"}}, true, "13/28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyChild child([&c](PtyChild::Pipes pipes) {
      AsInAPlainXterm();
      for (const auto& variable : c.environment) setenv(variable.first, variable.second, 1);
      TerminalDevice* device = OpenDevice(pipes);
      if (device == nullptr) return 1;
      PresentHello(device);
      Report(pipes, "open");
      InputEvent events[8];
      int count = device->WaitInput(5000, events, 8);
      Report(pipes, count == 1 ? EventText(events[0]) : "events: " + std::to_string(count));
      device->Restore();
      Report(pipes, "restored");
      return 0;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.NextReport(), "open");
    child.Type("\n");
    EXPECT_EQ(child.NextReport(), c.byte10);
    ASSERT_EQ(child.NextReport(), "restored");
    EXPECT_EQ(child.output().find(kMouseOn) != std::string::npos, c.mouse);
    EXPECT_NE(child.output().find("\033[?1004h\033[?2004h\033="), std::string::npos);
    EXPECT_NE(child.output().find(kReportingOff), std::string::npos);
    child.AwaitStatus();
  }
}

TEST(TerminalDevice, InputTypedBeforeRawModeIsDropped) {
  PtyChild child([](PtyChild::Pipes pipes) {
    AwaitGo(pipes);
    return EchoEventsUntilQ(pipes);
  });
  ASSERT_TRUE(child.started());
  child.Type("y\r\ry");
  // Echoed once the terminal holds them as input.
  ASSERT_TRUE(child.AwaitOutput("y\r\n\r\ny"));
  child.Go();
  ASSERT_EQ(child.NextReport(), "open");
  child.Type("q");
  EXPECT_EQ(child.NextReport(), "113/16");
  EXPECT_EQ(child.NextReport(), "restored");
  child.Go();
}

TEST(TerminalDevice, AWaitOfNoTimeDeliversAllThatHasArrivedBehindALongPaste) {
  // Far more than one read takes, all of it swallowed, then a key: what a
  // question drops must include the key, since it came before the question.
  const std::string typed = "\x1b[200~" + std::string(3000, 'y') + "\x1b[201~q";
  PtyChild child([&typed](PtyChild::Pipes pipes) {
    TerminalDevice* device = OpenDevice(pipes);
    if (device == nullptr) return 1;
    Report(pipes, "open");
    AwaitGo(pipes);
    // The terminal has all of it before the wait starts.
    for (int tries = 0; tries < 500; ++tries) {
      int waiting = 0;
      ioctl(TerminalSessionFd(), FIONREAD, &waiting);
      if (waiting >= static_cast<int>(typed.size())) break;
      usleep(10000);
    }
    InputEvent events[8];
    int count = device->WaitInput(0, events, 8);
    Report(pipes, count == 1 ? EventText(events[0]) : "events: " + std::to_string(count));
    device->Restore();
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.NextReport(), "open");
  child.Type(typed);
  child.Go();
  EXPECT_EQ(child.NextReport(), "113/16");
  child.AwaitStatus();
}

TEST(TerminalDevice, BreakSignalsAreNotedAndEndTheWaitAtOnce) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    PtyChild child([](PtyChild::Pipes pipes) {
      TerminalDevice* device = OpenDevice(pipes);
      if (device == nullptr) return 1;
      Report(pipes, "open");
      InputEvent events[4];
      int count = device->WaitInput(60000, events, 4);
      Report(pipes, "woke " + std::to_string(PendingBreak) + " " + std::to_string(count));
      device->Restore();
      Report(pipes, "restored");
      AwaitGo(pipes);
      return 0;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.NextReport(), "open");
    kill(child.pid(), signal);
    EXPECT_EQ(child.NextReport(), "woke " + std::to_string(signal) + " 0") << strsignal(signal);
    ASSERT_EQ(child.NextReport(), "restored");
    ExpectSettingsAsFound(child.Settings());
    child.Go();
    int status = child.AwaitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(signal);
  }
}

int WaitForever(PtyChild::Pipes pipes) {
  TerminalDevice* device = OpenDevice(pipes);
  if (device == nullptr) return 1;
  Report(pipes, "open");
  for (;;) {
    InputEvent events[4];
    device->WaitInput(-1, events, 4);
  }
}

TEST(TerminalDevice, DeadlySignalsGiveTheTerminalBackAndKillWithTheSameSignal) {
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGPIPE}) {
    PtyChild child(WaitForever);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.NextReport(), "open");
    kill(child.pid(), signal);
    int status = child.AwaitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << strsignal(signal) << ": status " << status;
    ExpectSettingsAsFound(child.Settings());
    ExpectReportingOnThenOff(child.output());
  }
}

int WriteToAnUnmappedPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
  return 0;
}

int OverflowTheStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return OverflowTheStack(depth + 1) + frame[0];
}

TEST(TerminalDevice, RealFaultsGiveTheTerminalBackAndDieOfSIGSEGV) {
  // A stack overflow leaves no stack to handle it on but the handler's own.
  for (int (*fault)() : {WriteToAnUnmappedPage, +[] { return OverflowTheStack(0); }}) {
    PtyChild child([fault](PtyChild::Pipes pipes) {
      if (OpenDevice(pipes) == nullptr) return 1;
      Report(pipes, "open");
      return fault();
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.NextReport(), "open");
    int status = child.AwaitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
    ExpectSettingsAsFound(child.Settings());
    ExpectReportingOnThenOff(child.output());
  }
}

TEST(TerminalDevice, StopGivesTheTerminalBackAndContinueTakesItAgainAndRepaints) {
  PtyChild child(EchoEventsUntilQ, 80, 25, true);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.NextReport(), "open");
  ASSERT_TRUE(child.AwaitOutput("HELLO"));

  std::size_t beforeStop = child.output().size();
  kill(child.job(), SIGTSTP);
  ASSERT_EQ(child.NextReport(), "stopped " + std::to_string(SIGTSTP));
  ExpectSettingsAsFound(child.Settings());
  EXPECT_TRUE(child.AwaitOutput(kReportingOff, beforeStop));

  std::size_t beforeContinue = child.output().size();
  kill(child.job(), SIGCONT);
  EXPECT_TRUE(child.AwaitOutput(kReportingOn, beforeContinue));
  EXPECT_TRUE(child.AwaitOutput("HELLO", beforeContinue)) << "a full repaint";
  ExpectRaw(child.Settings());

  child.Type("q");
  EXPECT_EQ(child.NextReport(), "113/16");
  EXPECT_EQ(child.NextReport(), "restored");
  child.Go();
  EXPECT_EQ(child.NextReport(), "exited 0");
}

TEST(TerminalDevice, ResizeRepaintsAtOnceWhileWaiting) {
  PtyChild child(EchoEventsUntilQ);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.NextReport(), "open");
  ASSERT_TRUE(child.AwaitOutput("HELLO"));

  std::size_t beforeResize = child.output().size();
  winsize larger{30, 100, 0, 0};
  ioctl(child.master(), TIOCSWINSZ, &larger);
  EXPECT_TRUE(child.AwaitOutput("HELLO", beforeResize));
  EXPECT_TRUE(child.AwaitOutput("\033[1;81H\033[0m\033[K\033[2;81H\033[K", beforeResize))
      << "erased right of the screen in the terminal's own colours";
  EXPECT_TRUE(child.AwaitOutput("\033[26;1H\033[J", beforeResize)) << "and below it";

  child.Type("q");
  EXPECT_EQ(child.NextReport(), "113/16");
  EXPECT_EQ(child.NextReport(), "restored");
  child.Go();
}

// The boxes grow and the progress runs in sleeps, where no input is read:
// a resize there must repaint at once too, not only at the next frame.
TEST(TerminalDevice, ResizeRepaintsAtOnceDuringASleep) {
  PtyChild child([](PtyChild::Pipes pipes) {
    TerminalDevice* device = OpenDevice(pipes);
    if (device == nullptr) return 1;
    PresentHello(device);
    Report(pipes, "open");
    device->Sleep(60000);
    Report(pipes, "slept");
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.NextReport(), "open");
  ASSERT_TRUE(child.AwaitOutput("HELLO"));

  std::size_t beforeResize = child.output().size();
  winsize larger{30, 100, 0, 0};
  ioctl(child.master(), TIOCSWINSZ, &larger);
  EXPECT_TRUE(child.AwaitOutput("HELLO", beforeResize)) << "no repaint while asleep";
  EXPECT_TRUE(child.AwaitOutput("\033[26;1H\033[J", beforeResize)) << "the rows below erased";
}

TEST(TerminalDevice, ToneOnAPseudoTerminalRingsTheBell) {
  PtyChild child([](PtyChild::Pipes pipes) {
    TerminalDevice* device = OpenDevice(pipes);
    if (device == nullptr) return 1;
    device->ToneOn(440);
    device->ToneOff();
    device->Restore();
    Report(pipes, "restored");
    AwaitGo(pipes);
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.NextReport(), "restored");
  std::size_t on = child.output().find(kReportingOn);
  std::size_t off = child.output().find(kReportingOff);
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(child.output().substr(on, off - on).find('\a'), std::string::npos);
  child.Go();
}

TEST(TerminalDevice, WithoutATerminalOpenFailsWithOneLine) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    setsid();  // no controlling terminal any more
    char reason[200] = "";
    TerminalDevice* device = TerminalDevice::Open(reason, sizeof reason);
    (void)!write(report[1], reason, std::strlen(reason));
    _exit(device == nullptr ? 0 : 1);
  }
  close(report[1]);
  std::string reason;
  char bytes[256];
  for (ssize_t count; (count = read(report[0], bytes, sizeof bytes)) > 0;) {
    reason.append(bytes, static_cast<std::size_t>(count));
  }
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
}

}  // namespace
