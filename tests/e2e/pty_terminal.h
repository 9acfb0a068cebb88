#pragma once
// Runs a program in a pseudo-terminal and plays the terminal emulator for it
// through libvterm: what the program writes lands on a libvterm screen that
// the tests read cell by cell, and keys, mouse reports and libvterm's own
// replies go back to the program as a real terminal would send them.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Bounds every wait for a state; generous, since a loaded machine running
// the sanitizer build may be slow, and a state that holds ends the wait.
inline constexpr std::chrono::milliseconds kWaitLimit{20000};

// A colour as the program sent it: the terminal's own, an index (the 16
// colours and the fixed 256), or 24-bit.
struct SentColour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = -1;         // Indexed: 0-255
  std::uint32_t rgb = 0;  // Rgb: 0xRRGGBB
};

struct Cell {
  char32_t ch = U' ';  // an empty cell reads as a blank
  // PC colour numbers 0-15, whichever form they came in: the 16 SGR
  // colours, the fixed 256 nearest to the PC's, or the PC's own 24-bit
  // values; -1 for any other. The terminal's default reads as 7 (fg) and
  // 0 (bg).
  int fg = 7;
  int bg = 0;
  SentColour fgSent;
  SentColour bgSent;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

struct ExitStatus {
  bool exited = false;  // ended through exit(); code holds its status
  int code = -1;
  int signal = 0;  // the signal that ended it, when not exited
  // As a shell reports it: the exit code, or 128 + the signal.
  int ShellStatus() const { return exited ? code : 128 + signal; }
};

struct LaunchOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::string workingDirectory;  // empty: the caller's
  int columns = 80;
  int rows = 25;
  // "NAME=value", on top of the caller's environment and of what a UTF-8
  // xterm sets (TERM=xterm-256color, LC_ALL=C.UTF-8, no COLORTERM).
  std::vector<std::string> environment;
};

enum class Key { Enter, Escape, Up, Down, Left, Right, PageUp, PageDown, Home, End, Tab, Backspace, F1 };

// What the program asked of the terminal's mouse (DECSET 1000, 1002, 1003).
enum class MouseTracking { Off = 0, Click, Drag, Move };

enum class MouseButton { Left = 1, Middle = 2, Right = 3 };

class PtyTerminal {
 public:
  // Starts the program; nullptr, with the reason in *error, when the
  // pseudo-terminal or the process cannot be made.
  static std::unique_ptr<PtyTerminal> Launch(const LaunchOptions& options, std::string* error);
  ~PtyTerminal();  // kills the program if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  using Predicate = std::function<bool(const PtyTerminal&)>;

  // Feeds the program's output to the screen until ready holds; false when
  // the limit passed first, or the program ended and left it false.
  bool WaitFor(const Predicate& ready, std::chrono::milliseconds limit = kWaitLimit);

  // Waits for the program to end and takes in all it wrote before.
  bool WaitForExit(std::chrono::milliseconds limit = kWaitLimit);
  bool Running() const { return running_; }
  const ExitStatus& Status() const { return status_; }
  pid_t Pid() const { return pid_; }

  // The screen, 1-based, column first.
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  Cell CellAt(int column, int row) const;
  std::string RowText(int row) const;  // UTF-8, trailing blanks kept
  std::string ScreenText() const;      // every row, each ended by '\n'
  // Finds text (UTF-8) on one row; false when it is nowhere on the screen.
  bool Find(std::string_view text, int* column = nullptr, int* row = nullptr) const;
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  MouseTracking Mouse() const { return mouse_; }
  // Whether the program's last word on the private mode (CSI ? mode h or l)
  // turned it on; false when it never named it.
  bool PrivateModeOn(int mode) const;
  // Rows that have scrolled off the top since the start.
  int ScrolledRows() const { return scrolledRows_; }

  // Input, encoded by libvterm for the modes the program set: a focus-in
  // report only with focus reporting on, a paste's brackets only with
  // bracketed paste on, as a terminal emulator does.
  void SendBytes(std::string_view bytes);
  void FocusIn();
  void Paste(std::u32string_view text);
  void SendKey(Key key);
  void SendText(std::u32string_view text);
  void MoveMouse(int column, int row);
  void PressButton(MouseButton button);
  void ReleaseButton(MouseButton button);
  // Moves there, presses and releases.
  void Click(int column, int row, MouseButton button);

  // Resizes the pseudo-terminal (the program gets SIGWINCH) and the screen.
  void Resize(int columns, int rows);
  void Signal(int signal);
  // Closes the terminal's side, as an emulator whose window is closed does:
  // the program's reads then end (EOF or EIO), and the kernel sends the
  // hang-up signal unless the program ignores it. Only the exit can be
  // awaited after it.
  void HangUp();

  // Every byte the program wrote to the terminal so far. The Linux
  // console's palette sequences (ESC ] P n rrggbb, ESC ] R), which libvterm
  // does not know, are here but kept from the screen.
  const std::string& Output() const { return output_; }

  // The terminal's settings as they were before the program started, and as
  // they are now (readable after the program ended, too).
  const termios& TermiosAtStart() const { return termiosAtStart_; }
  bool TermiosNow(termios* now) const;

  // After the end: input that the terminal sent and the program never
  // read, which the shell would get next.
  std::string UnreadInput() const;

  // Takes in what the program wrote, waiting at most limit for some.
  void Pump(std::chrono::milliseconds limit);

 private:
  PtyTerminal() = default;
  void ReadAvailable();
  void FeedScreen(const char* bytes, std::size_t length);
  void FlushToChild();
  void Reap(bool block);
  void QueueForChild(const char* bytes, std::size_t length);

  friend struct VTermCallbacks;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool running_ = false;
  bool masterClosed_ = false;  // the program's side of the terminal is gone
  ExitStatus status_;
  int columns_ = 80;
  int rows_ = 25;
  std::string output_;
  std::string heldFromScreen_;  // the start of a palette sequence, maybe
  std::string toChild_;
  termios termiosAtStart_{};
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  MouseTracking mouse_ = MouseTracking::Off;
  int scrolledRows_ = 0;
};

// Differences between two terminal settings, one per line ("" when equal):
// the flag words and the control characters a program would change.
std::string TermiosDifferences(const termios& before, const termios& after);

// The screen as text with a ruler, for failure messages.
std::string Dump(const PtyTerminal& terminal);

struct DetachedRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs a program without any controlling terminal (its own session, standard
// input from /dev/null, standard output and error captured). False with the
// reason in *error when it cannot be started or did not end within limit.
bool RunDetached(const LaunchOptions& options, DetachedRun* run, std::string* error,
                 std::chrono::milliseconds limit = kWaitLimit);

}  // namespace e2e
