#pragma once
// Turns the bytes a terminal sends into the PC's key strokes and mouse
// reports, one byte at a time, so a sequence split across reads decodes the
// same as one read whole; the one exception is told by EndOfRead.
//
// Keys: the cursor, page, Ins/Del and function keys in their xterm, VT and
// Linux console forms (modifiers accepted and dropped) as 0 + the PC scan
// code; the keypad's other keys in application keypad mode (ESC O j to
// ESC O y, ESC O X) as the characters they type; Enter (also the keypad's,
// ESC O M in application keypad mode),
// Backspace, Tab and Shift-Tab; byte 10 (Ctrl-J, and Ctrl-Enter on some
// terminals) as the PC's key 10, which is not Enter, unless
// SetLineFeedIsEnter says the terminal sends it for the keypad's Enter;
// printable UTF-8 as its code page 437 byte (a character with no CP437 byte
// is dropped). Esc followed by a printable character, or by CR, is Alt +
// that key: 0 and its Alt scan code, as on the PC (Alt-Enter is 0 and
// Enter's scan code). The characters that open a sequence ([ and O) are read
// as that opening instead. Those that open a control string (], P, _, ^
// and X) are Alt + that key when nothing follows them in the same read
// (EndOfRead): a terminal sends its control strings whole. Mouse: SGR
// (1006) and X10 reports, with the button state tracked across presses and
// releases. Focus: CSI I as a FocusIn event; CSI O is dropped.
//
// Never keys: anything else that starts with Esc is swallowed whole; so is a
// bracketed paste (everything from CSI 200 ~ to CSI 201 ~), since pasted
// text is not typed and its line ends must not answer a question; and so
// are the control strings OSC, DCS, APC, PM and SOS (ESC ], P, _, ^, X) up
// to their BEL or ST (ESC \). Neither keeps any of its bytes, however long.
//
// Esc alone cannot be told from the start of a sequence: the decoder holds it
// and the caller calls Expire once PatienceMs has passed without a byte.

#include <cstddef>
#include <cstdint>

#include "console/device.h"

class InputDecoder {
 public:
  // The most events one byte can complete: a held Esc and the key after it.
  static constexpr int kMaxEventsPerByte = 2;
  // How long a held Esc waits for more before it counts as the Esc key.
  static constexpr int kEscapeWaitMs = 25;
  // How long a started sequence waits for its end: long enough for one
  // split by a slow link, short enough that a stray one swallows little.
  static constexpr int kSequenceWaitMs = 100;
  // A terminal sends a control string in one burst; a pause this long means
  // its end was lost (or it was Alt-] typed), and what follows is keys again.
  static constexpr int kStringWaitMs = 1000;

  struct Result {
    std::size_t bytesTaken;
    int eventsStored;
  };

  // Decodes bytes while out has room for what the next byte could complete
  // (kMaxEventsPerByte); the caller feeds the bytes not taken again later.
  Result Feed(const std::uint8_t* data, std::size_t size, InputEvent* out, int capacity);

  // How long the bytes held may wait for the rest of their sequence, counted
  // from the last byte fed; -1 when nothing is held, and inside a paste,
  // which waits for its end however long that takes: a paste cut short
  // would turn the rest of it into keys.
  int PatienceMs() const;

  // Stops waiting: a held Esc becomes the Esc key, a control string's
  // opening character alone Alt + that key, any other partial sequence or
  // control string is dropped; a paste goes on. Needs room for
  // one event; returns how many.
  int Expire(InputEvent* out, int capacity);

  // The end of what one read of the terminal brought, once all of it has
  // been fed: an Esc and a control string's opening character alone at the
  // end are Alt + that key. Needs room for one event; returns how many.
  int EndOfRead(InputEvent* out, int capacity);

  // Byte 10 is Enter from now on (the terminal sends it for the keypad's
  // Enter), no longer Ctrl-J.
  void SetLineFeedIsEnter(bool isEnter) { lineFeedIsEnter_ = isEnter; }

  // Whether the bytes fed so far end inside a paste.
  bool Pasting() const { return state_ == State::Paste; }

 private:
  enum class State : std::uint8_t {
    Ground, Escape, Csi, LinuxFunction, Ss3, X10, Utf8, Paste, StringOpener, ControlString
  };

  int Step(std::uint8_t byte, InputEvent* out);
  int Ground(std::uint8_t byte, InputEvent* out);
  int AfterEscape(std::uint8_t byte, InputEvent* out);
  bool KeepParameterByte(std::uint8_t byte);
  int InCsi(std::uint8_t byte, InputEvent* out);
  int InLinuxFunction(std::uint8_t byte, InputEvent* out);
  int InSs3(std::uint8_t byte, InputEvent* out);
  int InX10(std::uint8_t byte, InputEvent* out);
  int InUtf8(std::uint8_t byte, InputEvent* out);
  void InPaste(std::uint8_t byte);
  void InControlString(std::uint8_t byte);
  int Abandon(std::uint8_t byte, InputEvent* out);
  int DispatchCsi(std::uint8_t final, InputEvent* out);
  int Mouse(int code, int column, int row, bool release, InputEvent* out);
  void StartSequence(State state);

  State state_ = State::Ground;
  // The parameter and intermediate bytes of the sequence being read.
  static constexpr int kMaxSequence = 32;
  std::uint8_t sequence_[kMaxSequence] = {};
  int sequenceLength_ = 0;
  bool sequenceTooLong_ = false;
  // A UTF-8 character being read.
  std::uint32_t codePoint_ = 0;
  int continuationsLeft_ = 0;
  std::uint32_t minimumCodePoint_ = 0;
  bool altHeld_ = false;
  std::uint8_t buttons_ = 0;
  // How much of the paste's end marker the last bytes matched.
  int pasteEndMatched_ = 0;
  // The last byte of a control string was Esc: a backslash next is its ST.
  bool escapeInString_ = false;
  // The character after Esc that may open a control string.
  std::uint8_t opener_ = 0;
  bool lineFeedIsEnter_ = false;
};
