// The input decoder against any byte stream: split at any points across
// feeds, with any room for events, it gives the same events as when the
// stream comes whole; and a stream built from known pieces (keys, mouse
// reports, unknown and malformed sequences, bracketed pastes and control
// strings holding anything) gives exactly the pieces' keys, so no part of a
// sequence, a paste or a control string ever reaches the program as keys.
// The pieces give the same keys again when each comes in a read of its own,
// as a terminal sends them, the end of each read told to the decoder; then
// Alt with a control string's opening character is a piece too.
//
// clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//   fuzz/input_decoder_fuzz.cc src/terminal/input_decoder.cc src/terminal/cp437.cc \
//   -o input_decoder_fuzz && ./input_decoder_fuzz fuzz/corpus/input_decoder

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/input_decoder.h"

namespace {

bool Same(const InputEvent& a, const InputEvent& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == InputEvent::Kind::Key) return a.key.character == b.key.character && a.key.scan == b.key.scan;
  return a.mouse.column == b.mouse.column && a.mouse.row == b.mouse.row && a.mouse.buttons == b.mouse.buttons;
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Cut points and room drawn from the input itself, so a crash reproduces.
class Draw {
 public:
  explicit Draw(const std::uint8_t* data, std::size_t size) : state_(0x9E3779B97F4A7C15ull) {
    for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001B3ull;
  }
  std::size_t Below(std::size_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return bound == 0 ? 0 : static_cast<std::size_t>(state_ % bound);
  }

 private:
  std::uint64_t state_;
};

// Decodes the stream in pieces of random length through random room, or in
// the reads given (each ending where readEnds says, its end told), then
// lets the time-out pass.
std::vector<InputEvent> Decode(const std::string& stream, Draw* draw,
                               const std::vector<std::size_t>* readEnds = nullptr) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t at = 0;
  std::size_t read = 0;
  while (at < stream.size()) {
    std::size_t piece = draw == nullptr ? stream.size() - at : 1 + draw->Below(stream.size() - at);
    if (readEnds != nullptr) piece = (*readEnds)[read++] - at;
    int room = draw == nullptr ? 64 : InputDecoder::kMaxEventsPerByte + static_cast<int>(draw->Below(6));
    std::size_t end = at + piece;
    while (at < end) {
      InputEvent out[64];
      InputDecoder::Result result = decoder.Feed(data + at, end - at, out, room);
      Check(result.bytesTaken > 0 && result.eventsStored <= room);
      events.insert(events.end(), out, out + result.eventsStored);
      at += result.bytesTaken;
    }
    if (readEnds != nullptr) {
      InputEvent out[1];
      int ended = decoder.EndOfRead(out, 1);
      events.insert(events.end(), out, out + ended);
    }
  }
  InputEvent out[1];
  int expired = decoder.Expire(out, 1);
  events.insert(events.end(), out, out + expired);
  Check(decoder.PatienceMs() == -1);
  return events;
}

void CheckEvents(const std::vector<InputEvent>& events) {
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::Mouse) {
      Check(event.mouse.column >= 1 && event.mouse.row >= 1 && event.mouse.buttons <= 3);
    }
  }
}

void CheckSplitsChangeNothing(const std::string& stream, Draw& draw) {
  std::vector<InputEvent> whole = Decode(stream, nullptr);
  CheckEvents(whole);
  std::vector<InputEvent> split = Decode(stream, &draw);
  Check(whole.size() == split.size());
  for (std::size_t i = 0; i < whole.size(); ++i) Check(Same(whole[i], split[i]));
}

struct Piece {
  const char* bytes;
  int character;  // -1: no key
  int scan;
};

// Pieces that each end at a clean boundary, whatever follows.
constexpr Piece kKnown[] = {
    {"\x1b[A", 0, 72},     {"\x1bOB", 0, 80},    {"\x1b[1;5C", 0, 77}, {"\x1b[D", 0, 75},
    {"\x1b[5~", 0, 73},    {"\x1b[6;2~", 0, 81}, {"\x1b[H", 0, 71},    {"\x1b[4~", 0, 79},
    {"\x1b[2~", 0, 82},    {"\x1b[3~", 0, 83},   {"\x1bOP", 0, 59},    {"\x1b[[E", 0, 63},
    {"\x1b[24~", 0, 134},  {"\x1b[Z", 0, 15},    {"\r", 13, 28},       {"\x7f", 8, 14},
    {"\t", 9, 15},         {"\x03", 3, 46},      {"\x1bq", 0, 16},     {"\x1bm", 0, 50},
    {"\n", 10, 36},        {"\x1bOM", 13, 28},   {"\x1b[I", -1, 0},    {"\x1b[O", -1, 0},
    {"\x1b" "5", 0, 124},  {"\xc3\xa9", 130, 0}, {"\xe2\x95\x94", 201, 0}, {"\x1b\r", 0, 28},
    {"\xe2\x82\xac", -1, 0}, {"\x80", -1, 0},    {"\xff", -1, 0},      {"\x1b\x1b[B", 27, 1},
};

// Alt with a control string's opening character: a key only at the end of
// its read.
constexpr Piece kAltOpeners[] = {
    {"\x1b]", 0, 27}, {"\x1bP", 0, 25}, {"\x1b_", 0, 130}, {"\x1b^", 0, 125}, {"\x1bX", 0, 45},
};

// Appends a piece the fuzzer shapes; returns the key it must give, if any.
// readOfItsOwn: the piece will come in a read of its own.
void AppendPiece(std::string& stream, std::vector<InputEvent>& keys, const std::uint8_t*& at,
                 const std::uint8_t* end, bool readOfItsOwn) {
  auto next = [&]() -> std::uint8_t { return at < end ? *at++ : 0; };
  auto key = [&](int character, int scan) {
    InputEvent event{};
    event.kind = InputEvent::Kind::Key;
    event.key = KeyStroke{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
    keys.push_back(event);
  };
  auto parameters = [&](const char* alphabet, std::size_t letters) {
    for (int n = next() % 12; n > 0; --n) stream += alphabet[next() % letters];
  };
  // Any bytes the fuzzer gives, with those that would end the string early
  // changed.
  auto content = [&](auto&& keepOut) {
    std::string bytes;
    for (int n = next() % 40; n > 0; --n) {
      std::uint8_t b = next();
      bytes += static_cast<char>(b);
      keepOut(bytes);
    }
    return bytes;
  };
  std::uint8_t choice = next();
  switch (choice % 10) {
    case 0: {  // a known piece
      const std::size_t known = sizeof kKnown / sizeof kKnown[0];
      const std::size_t altOpeners = readOfItsOwn ? sizeof kAltOpeners / sizeof kAltOpeners[0] : 0;
      const std::size_t pick = next() % (known + altOpeners);
      const Piece& piece = pick < known ? kKnown[pick] : kAltOpeners[pick - known];
      stream += piece.bytes;
      if (piece.character >= 0) key(piece.character, piece.scan);
      if (std::string(piece.bytes) == "\x1b\x1b[B") key(0, 80);
      break;
    }
    case 1: {  // a printable character
      std::uint8_t c = static_cast<std::uint8_t>(0x20 + next() % 95);
      stream += static_cast<char>(c);
      key(c, -1);  // scan checked apart
      break;
    }
    case 2:  // a private CSI sequence (a mouse report at most): never a key
      stream += "\x1b[";
      stream += "<=>?"[next() % 4];
      parameters("0123456789;:", 12);
      stream += static_cast<char>(0x40 + next() % 0x3F);
      break;
    case 3:  // CSI with an intermediate byte: never a key
      stream += "\x1b[";
      parameters("0123456789;", 11);
      stream += static_cast<char>(0x20 + next() % 0x10);
      stream += static_cast<char>(0x40 + next() % 0x3F);
      break;
    case 4: {  // an unknown numbered key (200 would start a paste)
      int number = 25 + next();
      if (number == 200) number = 199;
      stream += "\x1b[" + std::to_string(number);
      if (next() % 2) stream += ";" + std::to_string(next());
      stream += '~';
      break;
    }
    case 5: {  // SS3 or Linux console with a final no key has (SS3 j-y are the keypad's)
      const bool ss3 = next() % 2 != 0;
      stream += ss3 ? "\x1bO" : "\x1b[[";
      stream += ss3 ? "abcdefghiz"[next() % 10] : static_cast<char>('a' + next() % 26);
      break;
    }
    case 6: {  // an X10 report of any three bytes
      stream += "\x1b[M";
      for (int i = 0; i < 3; ++i) stream += static_cast<char>(next());
      break;
    }
    case 8: {  // a bracketed paste: never a key, whatever it holds
      stream += "\x1b[200~";
      stream += content([](std::string& bytes) {
        static const std::string end = "\x1b[201~";
        if (bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0) {
          bytes.back() = 'x';
        }
      });
      stream += "\x1b[201~";
      break;
    }
    case 9: {  // OSC, DCS, APC, PM or SOS up to BEL or ST: never a key
      stream += '\x1b';
      stream += "]P_^X"[next() % 5];
      stream += content([](std::string& bytes) {
        const bool st = bytes.size() >= 2 && bytes[bytes.size() - 2] == '\x1b' && bytes.back() == '\\';
        if (bytes.back() == '\x07' || st) bytes.back() = 'x';
      });
      stream += next() % 2 ? "\x07" : "\x1b\\";
      break;
    }
    case 7: {  // an SGR report with any numbers
      stream += "\x1b[<";
      stream += std::to_string(next()) + ";" + std::to_string(next() + 256 * (next() % 3)) + ";" +
                std::to_string(next());
      stream += next() % 2 ? 'M' : 'm';
      break;
    }
  }
}

void CheckPiecesGiveTheirKeys(const std::uint8_t* data, std::size_t size, Draw& draw, bool readPerPiece) {
  std::string stream;
  std::vector<InputEvent> keys;
  std::vector<std::size_t> readEnds;
  const std::uint8_t* at = data;
  const std::uint8_t* end = data + size;
  while (at < end) {
    AppendPiece(stream, keys, at, end, readPerPiece);
    readEnds.push_back(stream.size());
  }
  // A held Esc or a sequence cut short may end the stream: it gives the Esc
  // key, or nothing, once the time-out passes.
  switch (size % 3) {
    case 1:
      stream += "\x1b";
      keys.push_back(InputEvent{InputEvent::Kind::Key, KeyStroke{27, 1}, MouseReport{}});
      break;
    case 2: stream += "\x1b[1;"; break;
    default: break;
  }

  if (readEnds.empty() || readEnds.back() != stream.size()) readEnds.push_back(stream.size());
  // A piece may add nothing; a read is never empty.
  readEnds.erase(std::unique(readEnds.begin(), readEnds.end()), readEnds.end());
  if (!readEnds.empty() && readEnds.front() == 0) readEnds.erase(readEnds.begin());

  std::vector<InputEvent> events = readPerPiece ? Decode(stream, &draw, &readEnds) : Decode(stream, &draw);
  std::size_t k = 0;
  for (const InputEvent& event : events) {
    if (event.kind != InputEvent::Kind::Key) continue;
    Check(k < keys.size());
    const KeyStroke& expected = keys[k].key;
    Check(event.key.character == expected.character);
    if (expected.scan != 0xFF) Check(event.key.scan == expected.scan);
    ++k;
  }
  Check(k == keys.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Draw draw(data, size);
  CheckSplitsChangeNothing(std::string(reinterpret_cast<const char*>(data), size), draw);
  CheckPiecesGiveTheirKeys(data, size, draw, false);
  CheckPiecesGiveTheirKeys(data, size, draw, true);
  return 0;
}
