#include "terminal/input_decoder.h"

#include "console/keys.h"
#include "terminal/cp437.h"

namespace {

constexpr std::uint8_t kEsc = KeyChar::Esc;
constexpr std::uint8_t kBel = 0x07;
// What most terminals send for Backspace.
constexpr std::uint8_t kDel = 0x7F;
// Ctrl-J.
constexpr std::uint8_t kLineFeed = 0x0A;

// The brackets a terminal puts around pasted text (CSI 200 ~ ... CSI 201 ~).
constexpr int kPasteStart = 200;
constexpr char kPasteEnd[] = "\x1b[201~";
constexpr int kPasteEndLength = sizeof kPasteEnd - 1;

// The bytes after Esc that open a control string: OSC, DCS, APC, PM, SOS.
bool OpensControlString(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

InputEvent KeyEvent(std::uint8_t character, std::uint8_t scan) {
  InputEvent event{};
  event.kind = InputEvent::Kind::Key;
  event.key = KeyStroke{character, scan};
  return event;
}

InputEvent EscKey() { return KeyEvent(KeyChar::Esc, Scan::Esc); }
InputEvent EnterKey() { return KeyEvent(KeyChar::Enter, Scan::Enter); }

// The scan code of each printable ASCII character's key on the PC's US
// keyboard; shifted characters share their key's code.
struct ScanTable {
  std::uint8_t scan[128];
};

constexpr ScanTable MakeScanTable() {
  ScanTable table{};
  struct KeyRow {
    const char* unshifted;
    const char* shifted;
    int firstScan;
  };
  constexpr KeyRow rows[] = {
      {"1234567890-=", "!@#$%^&*()_+", Scan::Digit1},
      {"qwertyuiop[]", "QWERTYUIOP{}", Scan::Q},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", Scan::A},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", Scan::Backslash},
  };
  for (const KeyRow& row : rows) {
    for (int i = 0; row.unshifted[i] != '\0'; ++i) {
      table.scan[static_cast<unsigned char>(row.unshifted[i])] = static_cast<std::uint8_t>(row.firstScan + i);
      table.scan[static_cast<unsigned char>(row.shifted[i])] = static_cast<std::uint8_t>(row.firstScan + i);
    }
  }
  table.scan[static_cast<unsigned char>(' ')] = Scan::Space;
  return table;
}

constexpr ScanTable kScans = MakeScanTable();

// The scan code of the key that types c.
constexpr std::uint8_t ScanOf(char c) { return kScans.scan[static_cast<unsigned char>(c)]; }

// Control bytes as the PC's keyboard gives them: Ctrl with a key keeps the
// key's scan code; Enter, Backspace and Tab are their own keys. Byte 10 is
// Ctrl-J, key 10 on the PC, and not Enter, unless the terminal sends it for
// the keypad's Enter.
int ControlKey(std::uint8_t byte, bool lineFeedIsEnter, InputEvent* out) {
  if (byte == kLineFeed && lineFeedIsEnter) {
    out[0] = EnterKey();
    return 1;
  }
  switch (byte) {
    case 0: out[0] = KeyEvent(0, ScanOf('2')); return 1;  // Ctrl-@ (Ctrl-2)
    case KeyChar::Backspace:
    case kDel: out[0] = KeyEvent(KeyChar::Backspace, Scan::Backspace); return 1;
    case KeyChar::Tab: out[0] = KeyEvent(KeyChar::Tab, Scan::Tab); return 1;
    case KeyChar::Enter: out[0] = EnterKey(); return 1;
    case 28: out[0] = KeyEvent(28, ScanOf('\\')); return 1;  // Ctrl-backslash
    case 29: out[0] = KeyEvent(29, ScanOf(']')); return 1;    // Ctrl-]
    case 30: out[0] = KeyEvent(30, ScanOf('6')); return 1;    // Ctrl-^ (Ctrl-6)
    case 31: out[0] = KeyEvent(31, ScanOf('-')); return 1;    // Ctrl-_ (Ctrl-minus)
    default: break;
  }
  if (byte >= 1 && byte <= 26) {
    out[0] = KeyEvent(byte, kScans.scan['a' + byte - 1]);
    return 1;
  }
  return 0;
}

int AsciiKey(std::uint8_t byte, bool lineFeedIsEnter, InputEvent* out) {
  if (byte >= 0x20 && byte < 0x7F) {
    out[0] = KeyEvent(byte, kScans.scan[byte]);
    return 1;
  }
  return ControlKey(byte, lineFeedIsEnter, out);
}

// Alt + a printable key: 0 and the key's Alt scan code. The digit row has
// codes of its own (Alt-1 ... Alt-=); Alt-Space keeps its space.
int AltKey(std::uint8_t byte, InputEvent* out) {
  std::uint8_t scan = kScans.scan[byte];
  if (byte == ' ') {
    out[0] = KeyEvent(' ', scan);
  } else if (scan >= Scan::Digit1 && scan <= Scan::Equals) {
    out[0] = KeyEvent(0, static_cast<std::uint8_t>(scan - Scan::Digit1 + Scan::AltDigit1));
  } else {
    out[0] = KeyEvent(0, scan);
  }
  return 1;
}

struct FinalKey {
  std::uint8_t final;
  std::uint8_t scan;
};

// The scan code of function key n.
constexpr std::uint8_t F(int n) {
  return static_cast<std::uint8_t>(n <= 10 ? Scan::F1 + (n - 1) : Scan::F11 + (n - 11));
}

// CSI letter finals, bare or as "1;m" with a modifier; Z is Shift-Tab.
constexpr FinalKey kCsiLetters[] = {
    {'A', Scan::Up}, {'B', Scan::Down}, {'C', Scan::Right}, {'D', Scan::Left}, {'H', Scan::Home},
    {'F', Scan::End}, {'P', F(1)},      {'Q', F(2)},        {'R', F(3)},       {'S', F(4)},
    {'Z', Scan::Tab},
};

// SS3 finals (ESC O x), with or without a modifier digit.
constexpr FinalKey kSs3Letters[] = {
    {'A', Scan::Up}, {'B', Scan::Down}, {'C', Scan::Right}, {'D', Scan::Left}, {'H', Scan::Home},
    {'F', Scan::End}, {'P', F(1)},      {'Q', F(2)},        {'R', F(3)},       {'S', F(4)},
};

// The keypad's other keys in application mode, ESC O j to ESC O y and
// ESC O X, as the characters they type: the operators, the point and the
// digits. 0 for any other final.
char KeypadCharacter(std::uint8_t final) {
  constexpr char kFromJ[] = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return kFromJ[final - 'j'];
  return final == 'X' ? '=' : 0;
}

// The Linux console's F1-F5: ESC [ [ A-E.
constexpr FinalKey kLinuxFunctions[] = {
    {'A', F(1)}, {'B', F(2)}, {'C', F(3)}, {'D', F(4)}, {'E', F(5)},
};

struct NumberedKey {
  int number;
  std::uint8_t scan;
};

// CSI n ~ (and n;m ~).
constexpr NumberedKey kTildeKeys[] = {
    {1, Scan::Home}, {2, Scan::Ins},   {3, Scan::Del}, {4, Scan::End}, {5, Scan::PgUp},
    {6, Scan::PgDn}, {7, Scan::Home},  {8, Scan::End}, {11, F(1)},     {12, F(2)},
    {13, F(3)},      {14, F(4)},       {15, F(5)},     {17, F(6)},     {18, F(7)},
    {19, F(8)},      {20, F(9)},       {21, F(10)},    {23, F(11)},    {24, F(12)},
};

template <std::size_t N>
int LookUp(const FinalKey (&table)[N], std::uint8_t final, InputEvent* out) {
  for (const FinalKey& entry : table) {
    if (entry.final == final) {
      out[0] = KeyEvent(0, entry.scan);
      return 1;
    }
  }
  return 0;
}

int LookUpNumbered(int number, InputEvent* out) {
  for (const NumberedKey& entry : kTildeKeys) {
    if (entry.number == number) {
      out[0] = KeyEvent(0, entry.scan);
      return 1;
    }
  }
  return 0;
}

// The numeric parameters of a sequence, -1 for one left empty.
struct Parameters {
  static constexpr int kMax = 4;
  int value[kMax];
  int count;
  bool valid;
};

Parameters ParseParameters(const std::uint8_t* bytes, int length) {
  Parameters parameters{};
  if (length == 0) {
    parameters.valid = true;
    return parameters;
  }
  int current = -1;
  for (int i = 0; i <= length; ++i) {
    if (i == length || bytes[i] == ';') {
      if (parameters.count == Parameters::kMax) return parameters;
      parameters.value[parameters.count++] = current;
      current = -1;
    } else if (bytes[i] >= '0' && bytes[i] <= '9') {
      // Capped: only small numbers mean anything here.
      if (current < 0) current = 0;
      if (current < 100000) current = current * 10 + (bytes[i] - '0');
    } else {
      return parameters;
    }
  }
  parameters.valid = true;
  return parameters;
}

}  // namespace

InputDecoder::Result InputDecoder::Feed(const std::uint8_t* data, std::size_t size, InputEvent* out,
                                        int capacity) {
  Result result{0, 0};
  while (result.bytesTaken < size && capacity - result.eventsStored >= kMaxEventsPerByte) {
    result.eventsStored += Step(data[result.bytesTaken++], out + result.eventsStored);
  }
  return result;
}

int InputDecoder::PatienceMs() const {
  switch (state_) {
    case State::Ground:
    case State::Paste: return -1;
    case State::Escape:
    case State::StringOpener: return kEscapeWaitMs;
    case State::ControlString: return kStringWaitMs;
    default: return kSequenceWaitMs;
  }
}

int InputDecoder::Expire(InputEvent* out, int capacity) {
  if (state_ == State::Ground || state_ == State::Paste || capacity < 1) return 0;
  if (state_ == State::StringOpener) return EndOfRead(out, capacity);
  bool loneEscape = state_ == State::Escape;
  state_ = State::Ground;
  if (!loneEscape) return 0;
  out[0] = EscKey();
  return 1;
}

int InputDecoder::EndOfRead(InputEvent* out, int capacity) {
  if (state_ != State::StringOpener || capacity < 1) return 0;
  state_ = State::Ground;
  return AltKey(opener_, out);
}

int InputDecoder::Step(std::uint8_t byte, InputEvent* out) {
  switch (state_) {
    case State::Ground: return Ground(byte, out);
    case State::Escape: return AfterEscape(byte, out);
    case State::Csi: return InCsi(byte, out);
    case State::LinuxFunction: return InLinuxFunction(byte, out);
    case State::Ss3: return InSs3(byte, out);
    case State::X10: return InX10(byte, out);
    case State::Utf8: return InUtf8(byte, out);
    case State::Paste: InPaste(byte); return 0;
    case State::StringOpener:
      state_ = State::ControlString;
      InControlString(byte);
      return 0;
    case State::ControlString: InControlString(byte); return 0;
  }
  return 0;
}

int InputDecoder::Ground(std::uint8_t byte, InputEvent* out) {
  if (byte == kEsc) {
    state_ = State::Escape;
    return 0;
  }
  if (byte < 0x80) return AsciiKey(byte, lineFeedIsEnter_, out);
  // A UTF-8 lead byte; stray continuations and bytes never valid in UTF-8
  // are dropped.
  altHeld_ = false;
  if (byte >= 0xC2 && byte <= 0xDF) {
    codePoint_ = byte & 0x1F;
    continuationsLeft_ = 1;
    minimumCodePoint_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    codePoint_ = byte & 0x0F;
    continuationsLeft_ = 2;
    minimumCodePoint_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    codePoint_ = byte & 0x07;
    continuationsLeft_ = 3;
    minimumCodePoint_ = 0x10000;
  } else {
    return 0;
  }
  state_ = State::Utf8;
  return 0;
}

int InputDecoder::AfterEscape(std::uint8_t byte, InputEvent* out) {
  if (byte == '[') {
    StartSequence(State::Csi);
    return 0;
  }
  if (byte == 'O') {
    StartSequence(State::Ss3);
    return 0;
  }
  if (OpensControlString(byte)) {
    // A control string, or Alt with that key if nothing follows in this
    // read (EndOfRead).
    state_ = State::StringOpener;
    opener_ = byte;
    escapeInString_ = false;
    return 0;
  }
  if (byte == KeyChar::Enter) {
    // Alt-Enter, a key of its own on the PC, with no character.
    state_ = State::Ground;
    out[0] = KeyEvent(0, Scan::Enter);
    return 1;
  }
  if (byte == kEsc) {
    // Esc pressed twice: the first stands alone, the second waits in turn.
    out[0] = EscKey();
    return 1;
  }
  state_ = State::Ground;
  if (byte >= 0x20 && byte < 0x7F) return AltKey(byte, out);
  if (byte >= 0x80) {
    // Alt + a character beyond ASCII: the PC has no key for it.
    Ground(byte, out);
    altHeld_ = true;
    return 0;
  }
  // A control byte cannot follow Esc in any sequence: both are keys.
  out[0] = EscKey();
  return 1 + Ground(byte, out + 1);
}

void InputDecoder::StartSequence(State state) {
  state_ = state;
  sequenceLength_ = 0;
  sequenceTooLong_ = false;
}

// A byte that cannot go on with the sequence ends it unseen; the byte itself
// is decoded afresh (Esc starts the next sequence).
int InputDecoder::Abandon(std::uint8_t byte, InputEvent* out) {
  state_ = State::Ground;
  return Ground(byte, out);
}

// Parameter and intermediate bytes are kept up to kMaxSequence; a longer
// run is still consumed, so that the whole sequence is swallowed.
bool InputDecoder::KeepParameterByte(std::uint8_t byte) {
  if (byte < 0x20 || byte > 0x3F) return false;
  if (sequenceLength_ < kMaxSequence) {
    sequence_[sequenceLength_++] = byte;
  } else {
    sequenceTooLong_ = true;
  }
  return true;
}

int InputDecoder::InCsi(std::uint8_t byte, InputEvent* out) {
  if (byte == '[' && sequenceLength_ == 0 && !sequenceTooLong_) {
    state_ = State::LinuxFunction;
    return 0;
  }
  if (KeepParameterByte(byte)) return 0;
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::Ground;
    return DispatchCsi(byte, out);
  }
  return Abandon(byte, out);
}

int InputDecoder::DispatchCsi(std::uint8_t final, InputEvent* out) {
  if (sequenceTooLong_) return 0;
  const std::uint8_t* bytes = sequence_;
  int length = sequenceLength_;
  std::uint8_t marker = 0;
  if (length > 0 && bytes[0] >= '<' && bytes[0] <= '?') {
    marker = bytes[0];
    ++bytes;
    --length;
  }
  Parameters parameters = ParseParameters(bytes, length);
  if (!parameters.valid) return 0;
  const int* value = parameters.value;
  int count = parameters.count;

  if (marker == '<') {
    if ((final == 'M' || final == 'm') && count == 3 && value[0] >= 0 && value[1] >= 0 &&
        value[2] >= 0) {
      return Mouse(value[0], value[1], value[2], final == 'm', out);
    }
    return 0;
  }
  if (marker != 0) return 0;
  if (final == '~') {
    if (count == 1 && value[0] == kPasteStart) {
      state_ = State::Paste;
      pasteEndMatched_ = 0;
      return 0;
    }
    if (count >= 1 && count <= 2) return LookUpNumbered(value[0], out);
    return 0;
  }
  if (final == 'I' && count == 0) {
    out[0] = InputEvent{};
    out[0].kind = InputEvent::Kind::FocusIn;
    return 1;
  }
  if (final == 'M' && count == 0) {
    StartSequence(State::X10);
    return 0;
  }
  bool plainOrModified = count == 0 || (count <= 2 && (value[0] == -1 || value[0] == 1));
  if (!plainOrModified) return 0;
  return LookUp(kCsiLetters, final, out);
}

int InputDecoder::InLinuxFunction(std::uint8_t byte, InputEvent* out) {
  if (byte >= 0x20 && byte <= 0x7E) {
    state_ = State::Ground;
    return LookUp(kLinuxFunctions, byte, out);
  }
  return Abandon(byte, out);
}

int InputDecoder::InSs3(std::uint8_t byte, InputEvent* out) {
  if (KeepParameterByte(byte)) return 0;
  if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::Ground;
    if (sequenceTooLong_ || !ParseParameters(sequence_, sequenceLength_).valid) return 0;
    if (byte == 'M') {
      // The keypad's Enter in application mode.
      out[0] = EnterKey();
      return 1;
    }
    if (const char typed = KeypadCharacter(byte); typed != 0) return AsciiKey(static_cast<std::uint8_t>(typed), false, out);
    return LookUp(kSs3Letters, byte, out);
  }
  return Abandon(byte, out);
}

// X10 reports carry three raw bytes, each 32 + a value, whatever they are.
int InputDecoder::InX10(std::uint8_t byte, InputEvent* out) {
  sequence_[sequenceLength_++] = byte;
  if (sequenceLength_ < 3) return 0;
  state_ = State::Ground;
  int code = sequence_[0] - 32;
  if (code < 0) return 0;
  return Mouse(code, sequence_[1] - 32, sequence_[2] - 32, false, out);
}

// The button code as xterm reports it: bits 0-1 the button (3: none or
// released), bit 5 motion, bits 6-7 wheel and extra buttons; nothing above
// 255 is a report. An SGR release names its button; an X10 one does not, and
// lets go of all.
int InputDecoder::Mouse(int code, int column, int row, bool release, InputEvent* out) {
  if (code > 255 || (code & (64 | 128)) != 0) return 0;
  if (column < 1 || row < 1) return 0;
  int button = code & 3;
  std::uint8_t bit = button == 0 ? LeftButton : button == 2 ? RightButton : 0;
  if (release) {
    buttons_ = static_cast<std::uint8_t>(buttons_ & ~bit);
  } else if (button == 3) {
    buttons_ = 0;
  } else {
    buttons_ = static_cast<std::uint8_t>(buttons_ | bit);
  }
  InputEvent event{};
  event.kind = InputEvent::Kind::Mouse;
  event.mouse = MouseReport{column, row, buttons_};
  out[0] = event;
  return 1;
}

int InputDecoder::InUtf8(std::uint8_t byte, InputEvent* out) {
  if ((byte & 0xC0) != 0x80) return Abandon(byte, out);
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--continuationsLeft_ > 0) return 0;
  state_ = State::Ground;
  bool wellFormed = codePoint_ >= minimumCodePoint_ && codePoint_ <= 0x10FFFF &&
                    !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
  if (!wellFormed || altHeld_) return 0;
  int byteInPage = UnicodeToCp437(codePoint_);
  if (byteInPage < 0) return 0;
  out[0] = KeyEvent(static_cast<std::uint8_t>(byteInPage), 0);
  return 1;
}

// Everything up to the end marker is dropped. The marker starts with its
// only Esc, so a mismatch can only restart a match at an Esc.
void InputDecoder::InPaste(std::uint8_t byte) {
  if (byte == static_cast<std::uint8_t>(kPasteEnd[pasteEndMatched_])) {
    if (++pasteEndMatched_ == kPasteEndLength) state_ = State::Ground;
    return;
  }
  pasteEndMatched_ = byte == kEsc ? 1 : 0;
}

// Ends at BEL or at ST (ESC \); every other byte, an Esc not followed by a
// backslash included, stays inside the string.
void InputDecoder::InControlString(std::uint8_t byte) {
  if (byte == kBel || (escapeInString_ && byte == '\\')) {
    state_ = State::Ground;
    return;
  }
  escapeInString_ = byte == kEsc;
}
