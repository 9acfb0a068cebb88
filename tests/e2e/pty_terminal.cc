/*
 * Runs a program on a pseudo-terminal with libvterm as the terminal at its other end, so a test
 * can type at it and read the screen it drew. The program's output goes to a raw log and, through
 * FeedScreen, to libvterm; keys, mouse reports and libvterm's own answers go back through one
 * queue, toChild_. No thread works in the background: output and exit are taken in by Pump, which
 * WaitFor repeats until its condition holds, so a look at the screen without waiting shows what
 * the last pump saw. RunDetached is the counterpart without a terminal, collecting output over
 * pipes.
 */
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/pty.h"
#include "terminal/utf8.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers a child needs for execve, built before fork so that the
// child does nothing but system calls.
struct ChildLaunch {
  // Owns the text that argv and envp point into, so it must not change once those pointers are
  // taken. Returning the struct is fine, as moving a vector leaves its elements where they are.
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string workingDirectory;
};

ChildLaunch MakeChildLaunch(const LaunchOptions& options) {
  ChildLaunch launch;
  launch.workingDirectory = options.workingDirectory;
  std::vector<std::string> env;
  // Replaces an earlier entry of the same name. The name is compared with its '=', so putting
  // TERM= leaves TERMINFO= alone.
  auto put = [&env](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    env.push_back(entry);
  };
  // COLORTERM is dropped because it would describe the terminal the tests were started from, not
  // this one.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "COLORTERM=", 10) != 0) env.emplace_back(*e);
  }
  // What a terminal emulator of this kind would announce, in a UTF-8
  // locale that every Debian has.
  put("TERM=xterm-256color");
  put("LC_ALL=C.UTF-8");
  // The caller's entries come last and so win over the inherited ones and the two above.
  for (const std::string& entry : options.environment) put(entry);

  launch.strings.push_back(options.program);
  launch.strings.insert(launch.strings.end(), options.arguments.begin(), options.arguments.end());
  const std::size_t argc = launch.strings.size();
  launch.strings.insert(launch.strings.end(), env.begin(), env.end());
  // Pointers are taken only now that every string is in place, as adding one could move the
  // others. The first argc strings are the arguments, the rest the environment.
  for (std::size_t i = 0; i < launch.strings.size(); ++i) {
    (i < argc ? launch.argv : launch.envp).push_back(launch.strings[i].data());
  }
  launch.argv.push_back(nullptr);
  launch.envp.push_back(nullptr);
  return launch;
}

// In the child after fork: gives the program a clean start (signals as a
// login shell would leave them, no core files in the test's directory) and
// runs it.
[[noreturn]] void ExecChild(const ChildLaunch& launch) {
  // Blocked and ignored signals survive execve, so a test runner that ignores SIGINT, say, would
  // otherwise pass that on to the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (!launch.workingDirectory.empty() && chdir(launch.workingDirectory.c_str()) != 0) {
    // Descriptor 2 is already the pty or the error pipe, so the message turns up in what the test
    // captures. _exit leaves out the parent's exit handlers and its copied stdio buffers; 127 is
    // the shell's status for a command that cannot be run.
    dprintf(2, "cannot enter %s: %s\n", launch.workingDirectory.c_str(), strerror(errno));
    _exit(127);
  }
  execve(launch.argv[0], launch.argv.data(), launch.envp.data());
  dprintf(2, "cannot run %s: %s\n", launch.argv[0], strerror(errno));
  _exit(127);
}

ExitStatus Decode(int waitStatus) {
  ExitStatus status;
  if (WIFEXITED(waitStatus)) {
    status.exited = true;
    status.code = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status.signal = WTERMSIG(waitStatus);
  }
  return status;
}

// SGR 30-37 and 90-97 number colours in ANSI order (red before blue); the
// PC numbers them blue first.
int AnsiToPc(int ansi) {
  // The two orders differ by swapping the red and blue bits, with bit 3 (bright) kept: ANSI 1,
  // red, becomes 4, and ANSI 9, bright red, becomes 4 + 8 = 12.
  static constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPcOfAnsi[ansi & 7] + (ansi & 8);
}

// The PC's colours as a 256-colour terminal's fixed entries nearest to
// them, and as the VGA card shows them.
constexpr int kFixedOfPc[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr std::uint32_t kVgaOfPc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A position in either table is the PC colour number: 124 in kFixedOfPc gives 4. The result is -1
// for a value that is not there.
template <typename T>
int PcIndexOf(const T (&table)[16], T value) {
  const T* found = std::find(std::begin(table), std::end(table), value);
  return found == std::end(table) ? -1 : static_cast<int>(found - std::begin(table));
}

// How long a Linux console palette sequence at the start of bytes is: 3 for
// ESC ] R, 10 for ESC ] P and seven hex digits; 0 when it is none, and -1
// when the bytes end before that is known.
int PaletteSequenceLength(std::string_view bytes) {
  const std::string_view start = "\033]";
  // A lone ESC or ESC ] could still become a palette sequence, so the answer is -1; ESC [ cannot,
  // so it is 0.
  if (bytes.size() < 3) return start.substr(0, bytes.size()) == bytes ? -1 : 0;
  if (bytes.substr(0, 2) != start) return 0;
  if (bytes[2] == 'R') return 3;
  if (bytes[2] != 'P') return 0;
  // The digits are at 3 to 9. A wrong character settles the matter at once, even when the bytes
  // end before the tenth.
  for (std::size_t i = 3; i < 10; ++i) {
    if (i == bytes.size()) return -1;
    if (!std::isxdigit(static_cast<unsigned char>(bytes[i]))) return 0;
  }
  return 10;
}

// A pipe whose ends a program started meanwhile does not inherit; pipe and
// fcntl, which every POSIX system has.
bool PipeClosedOnExec(int (&ends)[2]) {
  if (pipe(ends) != 0) return false;
  for (int fd : ends) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return true;
}

std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%#lx", value);
  return text;
}

}  // namespace

// Static functions, because libvterm takes plain function pointers; user is the PtyTerminal that
// Launch registered with them.
struct VTermCallbacks {
  // libvterm calls this for keys and mouse events it has encoded and also for answers to the
  // program's queries, so it can run in the middle of FeedScreen.
  static void Output(const char* bytes, size_t length, void* user) {
    static_cast<PtyTerminal*>(user)->QueueForChild(bytes, length);
  }
  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* t = static_cast<PtyTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_MOUSE:
        // The cast needs MouseTracking to number its modes as libvterm's VTERM_PROP_MOUSE values
        // do.
        t->mouse_ = static_cast<MouseTracking>(value->number);
        break;
      case VTERM_PROP_CURSORVISIBLE:
        t->cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        t->altScreen_ = value->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }
  // Counts rows that scroll off the top; their text is not kept.
  static int PushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<PtyTerminal*>(user)->scrolledRows_;
    return 1;
  }
};

namespace {
// libvterm keeps the pointer to this table, so it has to outlive every terminal. Damage and cursor
// moves need no callback, since cells and cursor are asked for when wanted.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                    // damage
    nullptr,                    // moverect
    nullptr,                    // movecursor
    VTermCallbacks::TermProp,   // settermprop
    nullptr,                    // bell
    nullptr,                    // resize
    VTermCallbacks::PushLine,   // sb_pushline
    nullptr,                    // sb_popline
};
}  // namespace

// Returns nullptr with *error set when the pty or the fork fails; the destructor then releases
// whatever was already set up. The terminal is complete before the fork, so the program's first
// bytes find it ready.
std::unique_ptr<PtyTerminal> PtyTerminal::Launch(const LaunchOptions& options, std::string* error) {
  std::unique_ptr<PtyTerminal> t(new PtyTerminal());
  t->columns_ = options.columns;
  t->rows_ = options.rows;
  PtyPair pty;
  if (!OpenPty(options.columns, options.rows, nullptr, &pty)) {
    *error = std::string("openpty: ") + strerror(errno);
    return nullptr;
  }
  t->master_ = pty.master;
  // Taken before the program runs, as the state to compare with after it ends.
  tcgetattr(pty.slave, &t->termiosAtStart_);
  // Without O_NONBLOCK, ReadAvailable would hang once the output is drained, and FlushToChild once
  // the program's input queue is full.
  fcntl(t->master_, F_SETFL, fcntl(t->master_, F_GETFL) | O_NONBLOCK);

  t->vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(t->vt_, 1);
  vterm_output_set_callback(t->vt_, VTermCallbacks::Output, t.get());
  t->screen_ = vterm_obtain_screen(t->vt_);
  vterm_screen_set_callbacks(t->screen_, &kScreenCallbacks, t.get());
  // With the alternate screen available, a program switching to it shows in
  // AltScreen() instead of going unnoticed.
  vterm_screen_enable_altscreen(t->screen_, 1);
  // Comes after the callbacks are set, so that the initial properties set by the reset reach
  // TermProp.
  vterm_screen_reset(t->screen_, 1);

  const ChildLaunch launch = MakeChildLaunch(options);
  const pid_t pid = ForkOnPty(pty);
  if (pid == 0) ExecChild(launch);
  // The parent keeps no handle on the program's side, so that reading the
  // master ends (EIO) once the program and all it started have closed it.
  close(pty.slave);
  if (pid < 0) {
    *error = std::string("fork: ") + strerror(errno);
    return nullptr;
  }
  // Set only after a successful fork: the destructor and Signal kill pid_ whenever running_ is
  // true, and kill with -1 would reach every process it may signal.
  t->pid_ = pid;
  t->running_ = true;
  return t;
}

// A program still running is killed and waited for, so that no test leaves a process or a zombie
// behind.
PtyTerminal::~PtyTerminal() {
  if (running_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// New bytes go behind those still unsent, which keeps the order of keys even when the pty was
// full.
void PtyTerminal::QueueForChild(const char* bytes, std::size_t length) {
  toChild_.append(bytes, length);
  FlushToChild();
}

void PtyTerminal::FlushToChild() {
  while (!toChild_.empty() && !masterClosed_) {
    const ssize_t n = write(master_, toChild_.data(), toChild_.size());
    if (n > 0) {
      // A write may take only part: of 10 queued bytes with 4 taken, 6 stay at the front for the
      // next round.
      toChild_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // full for now (the rest goes on a later pump) or gone
    }
  }
}

void PtyTerminal::ReadAvailable() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      // The log keeps everything, palette sequences included; PrivateModeOn searches it.
      output_.append(buffer, static_cast<std::size_t>(n));
      FeedScreen(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means only that nothing is there yet. Any other error, such as Linux's EIO once the
    // last handle on the program's side is closed, ends the reading for good.
    if (n == 0 || (n < 0 && errno != EAGAIN)) masterClosed_ = true;
    return;
  }
}

// Passes output to libvterm without the Linux console's palette sequences. These have no
// terminator, so libvterm would take ESC ] as the start of an operating system command and swallow
// the text after it. A sequence cut off by the end of a read is held: of "ab" ESC ] P 1, "ab" is
// shown and the rest waits.
void PtyTerminal::FeedScreen(const char* bytes, std::size_t length) {
  heldFromScreen_.append(bytes, length);
  std::string_view pending = heldFromScreen_;
  std::string screen;
  while (!pending.empty()) {
    const std::size_t escape = pending.find('\033');
    screen.append(pending.substr(0, escape));
    if (escape == std::string_view::npos) {
      pending = {};
      break;
    }
    pending.remove_prefix(escape);
    const int palette = PaletteSequenceLength(pending);
    if (palette < 0) break;  // the rest comes with the next read
    // Some other sequence: only its ESC is passed on here, and the next round copies what follows
    // as plain text up to the next ESC.
    if (palette == 0) {
      screen += '\033';
      pending.remove_prefix(1);
    } else {
      pending.remove_prefix(static_cast<std::size_t>(palette));
    }
  }
  vterm_input_write(vt_, screen.data(), screen.size());
  // pending looks into heldFromScreen_ itself, so the rest is copied out before the assignment.
  heldFromScreen_ = std::string(pending);
}

// Collects the exit status once. After that running_ is false and pid_ is not used again, since
// the system may give the number to another process.
void PtyTerminal::Reap(bool block) {
  if (!running_) return;
  int waitStatus = 0;
  const pid_t r = waitpid(pid_, &waitStatus, block ? 0 : WNOHANG);
  if (r == pid_) {
    status_ = Decode(waitStatus);
    running_ = false;
  }
}

// One step of the exchange, waiting at most about limit for something to happen.
void PtyTerminal::Pump(std::chrono::milliseconds limit) {
  FlushToChild();
  if (masterClosed_) {
    // Nothing more can come through the terminal; only the exit is awaited.
    const auto deadline = Clock::now() + limit;
    Reap(false);
    while (running_ && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Reap(false);
    }
    return;
  }
  // POLLOUT is asked for only with bytes waiting; a terminal is nearly always writable, and poll
  // would otherwise return at once each time.
  pollfd p{master_, static_cast<short>(POLLIN | (toChild_.empty() ? 0 : POLLOUT)), 0};
  const int ready = poll(&p, 1, static_cast<int>(limit.count()));
  if (ready > 0) {
    // A hang-up is read too: output may still be queued, and it is the failing read that sets
    // masterClosed_.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) ReadAvailable();
    if (p.revents & POLLOUT) FlushToChild();
  }
  Reap(false);
}

// The condition is tested before the time, so even a limit of 0 tests it once on the present
// state.
bool PtyTerminal::WaitFor(const Predicate& ready, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (ready(*this)) return true;
    // Both are needed: a program that has exited may have left output unread, and one that closed
    // its terminal may still be running.
    if (!running_ && masterClosed_) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The added millisecond makes up for rounding down: 0.4 ms left would become 0, and the loop
    // would spin until the deadline.
    Pump(std::min(left, std::chrono::milliseconds(50)) + std::chrono::milliseconds(1));
  }
}

// Waits for the end of the output as well as the exit, so the screen is final when this returns
// true.
bool PtyTerminal::WaitForExit(std::chrono::milliseconds limit) {
  return WaitFor([](const PtyTerminal& t) { return !t.running_ && t.masterClosed_; }, limit);
}

// Columns and rows count from 1, as in the terminal's own sequences; libvterm counts from 0 and
// takes the row first. A position outside the screen gives a default Cell.
Cell PtyTerminal::CellAt(int column, int row) const {
  Cell cell;
  if (column < 1 || column > columns_ || row < 1 || row > rows_) return cell;
  VTermScreenCell vc;
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &vc)) return cell;
  // A cell never written holds 0 and reads as a space. Combining characters after the first code
  // point are left out.
  cell.ch = vc.chars[0] != 0 ? vc.chars[0] : U' ';
  cell.blink = vc.attrs.blink != 0;
  cell.bold = vc.attrs.bold != 0;
  cell.reverse = vc.attrs.reverse != 0;
  VTermState* state = vterm_obtain_state(vt_);
  // The colour in the form the program sent it, so that a test can tell a default from an explicit
  // colour that looks the same.
  auto sent = [](VTermColor c, bool foreground) {
    SentColour colour;
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return colour;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
      colour.kind = SentColour::Kind::Indexed;
      colour.index = c.indexed.idx;
    } else {
      colour.kind = SentColour::Kind::Rgb;
      colour.rgb = static_cast<std::uint32_t>(c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
    }
    return colour;
  };
  // The PC colour number, or -1 when it is none of the 16. SGR 31 arrives as index 1 and gives 4,
  // and so does the fixed entry 124; a default counts as light grey (7) on black (0).
  auto toPc = [state](const SentColour& c, bool foreground) {
    switch (c.kind) {
      case SentColour::Kind::Default:
        return foreground ? 7 : 0;
      case SentColour::Kind::Indexed:
        return c.index < 16 ? AnsiToPc(c.index) : PcIndexOf(kFixedOfPc, c.index);
      case SentColour::Kind::Rgb:
        break;
    }
    if (PcIndexOf(kVgaOfPc, c.rgb) >= 0) return PcIndexOf(kVgaOfPc, c.rgb);
    // Some builds hand the 16 colours back as RGB: find which it is.
    for (int i = 0; i < 16; ++i) {
      VTermColor p;
      vterm_state_get_palette_color(state, i, &p);
      vterm_state_convert_color_to_rgb(state, &p);
      if (static_cast<std::uint32_t>(p.rgb.red << 16 | p.rgb.green << 8 | p.rgb.blue) == c.rgb) return AnsiToPc(i);
    }
    return -1;
  };
  cell.fgSent = sent(vc.fg, true);
  cell.bgSent = sent(vc.bg, false);
  cell.fg = toPc(cell.fgSent, true);
  cell.bg = toPc(cell.bgSent, false);
  return cell;
}

std::string PtyTerminal::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= columns_; ++c) AppendUtf8(text, CellAt(c, row).ch);
  return text;
}

std::string PtyTerminal::ScreenText() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += RowText(r) + "\n";
  return text;
}

// Finds the topmost match, and the leftmost in its row; text running over a row's end is not
// found. Either pointer may be null, and neither is written when nothing matches.
bool PtyTerminal::Find(std::string_view text, int* column, int* row) const {
  for (int r = 1; r <= rows_; ++r) {
    const std::string line = RowText(r);
    const std::size_t at = line.find(text);
    if (at == std::string::npos) continue;
    // One cell per code point: count the bytes that start one.
    const auto before = std::count_if(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at),
                                      [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
    // For "Yes" in a row that starts with "║ Yes", at is 4 bytes, but only 2 of them start a code
    // point, so the column is 3.
    if (column != nullptr) *column = static_cast<int>(before) + 1;
    if (row != nullptr) *row = r;
    return true;
  }
  return false;
}

int PtyTerminal::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtyTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// Goes past libvterm's encoding, so the bytes are sent whatever modes the program has set.
void PtyTerminal::SendBytes(std::string_view bytes) { QueueForChild(bytes.data(), bytes.size()); }

// libvterm picks the bytes by the current modes: Up is ESC [ A, or ESC O A once the program asked
// for application cursor keys.
void PtyTerminal::SendKey(Key key) {
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case Key::Enter: k = VTERM_KEY_ENTER; break;
    case Key::Escape: k = VTERM_KEY_ESCAPE; break;
    case Key::Up: k = VTERM_KEY_UP; break;
    case Key::Down: k = VTERM_KEY_DOWN; break;
    case Key::Left: k = VTERM_KEY_LEFT; break;
    case Key::Right: k = VTERM_KEY_RIGHT; break;
    case Key::PageUp: k = VTERM_KEY_PAGEUP; break;
    case Key::PageDown: k = VTERM_KEY_PAGEDOWN; break;
    case Key::Home: k = VTERM_KEY_HOME; break;
    case Key::End: k = VTERM_KEY_END; break;
    case Key::Tab: k = VTERM_KEY_TAB; break;
    case Key::Backspace: k = VTERM_KEY_BACKSPACE; break;
    case Key::F1: k = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)); break;
  }
  vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
}

void PtyTerminal::SendText(std::u32string_view text) {
  for (char32_t c : text) vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
}

// libvterm sends nothing here unless the program has turned focus reports on.
void PtyTerminal::FocusIn() { vterm_state_focus_in(vterm_obtain_state(vt_)); }

// The brackets are sent only while mode 2004 is on; otherwise the text arrives like typing.
void PtyTerminal::Paste(std::u32string_view text) {
  vterm_keyboard_start_paste(vt_);
  SendText(text);
  vterm_keyboard_end_paste(vt_);
}

// Whichever was sent last decides, and a mode never mentioned is off. Only sequences naming this
// one mode are matched, such as ESC [ ? 1004 h.
bool PtyTerminal::PrivateModeOn(int mode) const {
  const std::string set = "\x1b[?" + std::to_string(mode) + "h";
  const std::string reset = "\x1b[?" + std::to_string(mode) + "l";
  const std::size_t on = output_.rfind(set);
  const std::size_t off = output_.rfind(reset);
  return on != std::string::npos && (off == std::string::npos || off < on);
}

void PtyTerminal::MoveMouse(int column, int row) { vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE); }

// The button is reported at the last position given to MoveMouse. MouseButton's values go to
// libvterm unchanged, so they have to be its button numbers.
void PtyTerminal::PressButton(MouseButton button) {
  vterm_mouse_button(vt_, static_cast<int>(button), true, VTERM_MOD_NONE);
}

void PtyTerminal::ReleaseButton(MouseButton button) {
  vterm_mouse_button(vt_, static_cast<int>(button), false, VTERM_MOD_NONE);
}

void PtyTerminal::Click(int column, int row, MouseButton button) {
  MoveMouse(column, row);
  PressButton(button);
  ReleaseButton(button);
}

// columns_ and rows_ bound CellAt and so must change along with libvterm's size. The ioctl comes
// last: it makes the kernel send SIGWINCH, and the program may redraw at once.
void PtyTerminal::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyTerminal::Signal(int signal) {
  if (running_) kill(pid_, signal);
}

// Closing the master is what the program sees as a lost terminal (SIGHUP). From here on Pump only
// waits for the exit, and the -1 keeps the destructor from closing the descriptor again.
void PtyTerminal::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  masterClosed_ = true;
}

// Reading takes the bytes off the queue, so a second call does not return them again.
std::string PtyTerminal::UnreadInput() const {
  // The program's side of the pty keeps its input queue while the master
  // is open; opening it again reads what is still queued, as the shell
  // would.
  std::string unread;
  const char* name = ptsname(master_);
  if (name == nullptr) return unread;
  // O_NOCTTY keeps this from becoming the test's controlling terminal; O_NONBLOCK lets the loop
  // below end on an empty queue.
  const int slave = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) return unread;
  termios raw{};
  if (tcgetattr(slave, &raw) == 0) {
    // Canonical mode would hold back a line without its end.
    termios copy = raw;
    // Done on a copy, so that raw still holds the settings to put back afterwards.
    cfmakeraw(&copy);
    tcsetattr(slave, TCSANOW, &copy);
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(slave, buffer, sizeof buffer)) > 0) unread.append(buffer, static_cast<std::size_t>(n));
  tcsetattr(slave, TCSANOW, &raw);
  close(slave);
  return unread;
}

// On Linux the master answers with the settings of the program's side, so this also works after
// the program has closed it.
bool PtyTerminal::TermiosNow(termios* now) const { return tcgetattr(master_, now) == 0; }

// Empty when nothing differs; otherwise one line for each difference.
std::string TermiosDifferences(const termios& before, const termios& after) {
  std::ostringstream out;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << ": " << Hex(a) << " became " << Hex(b) << "\n";
  };
  flags("c_iflag", before.c_iflag, after.c_iflag);
  flags("c_oflag", before.c_oflag, after.c_oflag);
  flags("c_cflag", before.c_cflag, after.c_cflag);
  flags("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      out << "c_cc[" << i << "]: " << int{before.c_cc[i]} << " became " << int{after.c_cc[i]} << "\n";
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) {
    out << "speed changed\n";
  }
  return out.str();
}

// The margin of four matches the "%3d|" before each row. Above the column digits stands the tens
// digit at every tenth column: 2 over column 20.
std::string Dump(const PtyTerminal& terminal) {
  std::string out = "    ";
  for (int c = 1; c <= terminal.Columns(); ++c) out += c % 10 == 0 ? char('0' + (c / 10) % 10) : ' ';
  out += "\n    ";
  for (int c = 1; c <= terminal.Columns(); ++c) out += char('0' + c % 10);
  out += "\n";
  for (int r = 1; r <= terminal.Rows(); ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%3d|", r);
    out += number + terminal.RowText(r) + "|\n";
  }
  out += "cursor at (" + std::to_string(terminal.CursorColumn()) + "," + std::to_string(terminal.CursorRow()) + ")\n";
  return out;
}

// True means the program was started and ended within limit, whatever its status; a failed exec
// therefore shows as status 127 with its message in run->err.
bool RunDetached(const LaunchOptions& options, DetachedRun* run, std::string* error,
                 std::chrono::milliseconds limit) {
  int out[2];
  int err[2];
  if (!PipeClosedOnExec(out) || !PipeClosedOnExec(err)) {
    *error = std::string("pipe: ") + strerror(errno);
    return false;
  }
  const ChildLaunch launch = MakeChildLaunch(options);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    // A new session has no controlling terminal: /dev/tty cannot be opened.
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 stay open in the program
    // while the pipes' own descriptors close.
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(launch);
  }
  // While the parent held a write end, the reads below would never see the end of the output.
  close(out[1]);
  close(err[1]);
  const auto deadline = Clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run->out, &run->err};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (poll(fds, 2, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) break;
    // Both pipes are served in each round; waiting for one to end first could leave the program
    // blocked on the other when it is full.
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor and clears its revents, so the finished pipe can stay
        // in the array.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int waitStatus = 0;
  pid_t reaped = 0;
  // Closed outputs do not mean the program has ended, so the exit gets the time that is left.
  // waitpid comes before the clock in the condition and is tried once even after the deadline.
  while ((reaped = waitpid(pid, &waitStatus, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (reaped != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    *error = "the program did not end in time";
    return false;
  }
  run->status = Decode(waitStatus);
  return true;
}

}  // namespace e2e
