#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/event_text.h"

namespace {

// Feeds bytes through an output of the given room, taking up the bytes not
// taken again, as the device does.
void FeedAll(InputDecoder& decoder, std::string_view bytes, int room, std::vector<InputEvent>& events) {
  std::vector<InputEvent> out(static_cast<std::size_t>(room));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    InputDecoder::Result result = decoder.Feed(data + taken, bytes.size() - taken, out.data(), room);
    ASSERT_GT(result.bytesTaken, 0u);
    taken += result.bytesTaken;
    events.insert(events.end(), out.begin(), out.begin() + result.eventsStored);
  }
}

void ExpireInto(InputDecoder& decoder, std::vector<InputEvent>& events) {
  InputEvent out[1];
  int count = decoder.Expire(out, 1);
  events.insert(events.end(), out, out + count);
}

// The bytes in the given pieces, then the time-out a quiet terminal gives.
std::string Decode(const std::vector<std::string_view>& pieces, int room = 16) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  for (std::string_view piece : pieces) FeedAll(decoder, piece, room, events);
  ExpireInto(decoder, events);
  return EventsText(events);
}

struct Case {
  std::string bytes;
  std::string expected;
};

const std::string kX10 = "\x1b[M";
std::string X10(int code, int column, int row) {
  return kX10 + static_cast<char>(32 + code) + static_cast<char>(32 + column) + static_cast<char>(32 + row);
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Cursor keys, CSI and SS3.
      {"\x1b[A", "0/72"}, {"\x1b[B", "0/80"}, {"\x1b[C", "0/77"}, {"\x1b[D", "0/75"},
      {"\x1bOA", "0/72"}, {"\x1bOB", "0/80"}, {"\x1bOC", "0/77"}, {"\x1bOD", "0/75"},
      {"\x1b[5~", "0/73"}, {"\x1b[6~", "0/81"},
      {"\x1b[H", "0/71"}, {"\x1bOH", "0/71"}, {"\x1b[1~", "0/71"}, {"\x1b[7~", "0/71"},
      {"\x1b[F", "0/79"}, {"\x1bOF", "0/79"}, {"\x1b[4~", "0/79"}, {"\x1b[8~", "0/79"},
      {"\x1b[2~", "0/82"}, {"\x1b[3~", "0/83"},
      // Function keys: SS3, VT and the Linux console.
      {"\x1bOP", "0/59"}, {"\x1bOQ", "0/60"}, {"\x1bOR", "0/61"}, {"\x1bOS", "0/62"},
      {"\x1b[11~", "0/59"}, {"\x1b[12~", "0/60"}, {"\x1b[13~", "0/61"}, {"\x1b[14~", "0/62"},
      {"\x1b[[A", "0/59"}, {"\x1b[[B", "0/60"}, {"\x1b[[C", "0/61"}, {"\x1b[[D", "0/62"},
      {"\x1b[[E", "0/63"},
      {"\x1b[15~", "0/63"}, {"\x1b[17~", "0/64"}, {"\x1b[18~", "0/65"}, {"\x1b[19~", "0/66"},
      {"\x1b[20~", "0/67"}, {"\x1b[21~", "0/68"}, {"\x1b[23~", "0/133"}, {"\x1b[24~", "0/134"},
      // Modifiers are accepted and dropped.
      {"\x1b[1;5A", "0/72"}, {"\x1b[1;2D", "0/75"}, {"\x1b[1;3H", "0/71"}, {"\x1b[1;6F", "0/79"},
      {"\x1b[5;2~", "0/73"}, {"\x1b[3;5~", "0/83"}, {"\x1b[24;8~", "0/134"}, {"\x1b[1;2P", "0/59"},
      {"\x1b[1;5S", "0/62"}, {"\x1bO2P", "0/59"}, {"\x1bO5A", "0/72"}, {"\x1b[1;2Z", "0/15"},
      // Enter, Backspace, Tab, Shift-Tab, control keys.
      {"\r", "13/28"}, {"\x7f", "8/14"}, {"\b", "8/14"}, {"\t", "9/15"},
      {"\x1b[Z", "0/15"}, {"\x03", "3/46"}, {"\x1a", "26/44"}, {std::string(1, '\0'), "0/3"},
      // Printable ASCII with the PC's scan codes.
      {"a", "97/30"}, {"A", "65/30"}, {"y", "121/21"}, {"1", "49/2"}, {"!", "33/2"},
      {" ", "32/57"}, {"~", "126/41"}, {"ab\x1b[Ac", "97/30 98/48 0/72 99/46"},
      // UTF-8: the CP437 byte, or nothing.
      {"\xc3\xa9", "130/0"}, {"\xe2\x95\x94", "201/0"}, {"\xc2\xa0", "255/0"}, {"\xe2\x98\xba", "1/0"},
      {"\xe2\x82\xac", ""}, {"\xf0\x9f\x98\x80", ""},
      // Malformed UTF-8 is dropped, and what follows still counts.
      {"\xc3" "a", "97/30"}, {"\x80", ""}, {"\xc0\xaf", ""}, {"\xe0\x80\x80", ""},
      {"\xed\xa0\x80", ""}, {"\xf4\x90\x80\x80", ""}, {"\xc3\x1b[B", "0/80"},
      // Alt: Esc followed at once by a printable character.
      {"\x1bq", "0/16"}, {"\x1bp", "0/25"}, {"\x1b" "a", "0/30"}, {"\x1bl", "0/38"},
      {"\x1bz", "0/44"}, {"\x1bm", "0/50"}, {"\x1bQ", "0/16"}, {"\x1by", "0/21"},
      {"\x1b" "1", "0/120"}, {"\x1b" "0", "0/129"}, {"\x1b-", "0/130"}, {"\x1b=", "0/131"},
      {"\x1b,", "0/51"}, {"\x1b ", "32/57"}, {"\x1b\xc3\xa9", ""},
      // Alt-Enter: no character, Enter's scan code; a menu ignores it.
      {"\x1b\r", "0/28"}, {"\x1b\ry", "0/28 121/21"},
      // Esc on its own: by the time-out, or before a byte no sequence has.
      {"\x1b", "27/1"}, {"\x1b\x1b", "27/1 27/1"},
      {"\x1b\x1b[A", "27/1 0/72"}, {"\x1b\x03", "27/1 3/46"},
      // Unknown, malformed and incomplete sequences are swallowed whole.
      {"\x1b[99~x", "120/45"}, {"\x1b[1;5X", ""}, {"\x1b[?1;2c", ""}, {"\x1b[12;40R", ""},
      {"\x1b[0n", ""}, {"\x1b[2A", ""}, {"\x1b[1;2;3A", ""}, {"\x1b[1:5A", ""}, {"\x1b[ A", ""},
      {"\x1bOz", ""}, {"\x1b[[Z", ""}, {"\x1b[1;5", ""}, {"\x1b[", ""}, {"\x1bO", ""},
      {"\x1b[" + std::string(100, '1') + "A", ""}, {"\x1b[201~", ""},
      // A byte that cannot go on ends the sequence; Esc starts the next.
      {"\x1b[1\x1b[B", "0/80"}, {"\x1b[5\r", "13/28"}, {"\x1bO\x1b" "b", "0/48"},
      // SGR mouse: presses and releases tracked, motion carries the state.
      {"\x1b[<0;10;5M", "m(10,5,1)"}, {"\x1b[<2;3;4M", "m(3,4,2)"},
      {"\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m", "m(10,5,1) m(11,5,1) m(11,5,0)"},
      {"\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m\x1b[<2;1;1m", "m(1,1,1) m(1,1,3) m(1,1,2) m(1,1,0)"},
      {"\x1b[<35;7;8M", "m(7,8,0)"}, {"\x1b[<0;1;1M\x1b[<35;2;2M", "m(1,1,1) m(2,2,0)"},
      {"\x1b[<1;4;4M", "m(4,4,0)"}, {"\x1b[<16;4;4M", "m(4,4,1)"}, {"\x1b[<300;9;9M", ""},
      {"\x1b[<35;300;120M", "m(300,120,0)"},
      {"\x1b[<64;10;5M\x1b[<65;10;5M", ""}, {"\x1b[<0;0;5M", ""}, {"\x1b[<0;1M", ""},
      {"\x1b[<0;1;2;3M", ""}, {"\x1b[>0;1;2M", ""}, {"\x1b[<;1;2M", ""},
      // Byte 10 (Ctrl-J) is key 10, not Enter; the keypad's Enter is.
      {"\n", "10/36"}, {"\x1bOM", "13/28"}, {"\x1bO2M", "13/28"}, {"\x1bO5M", "13/28"},
      // The keypad in application mode: its characters.
      {"\x1bOp", "48/11"}, {"\x1bOu", "53/6"}, {"\x1bOy", "57/10"}, {"\x1bOk", "43/13"},
      {"\x1bOm", "45/12"}, {"\x1bOj", "42/9"}, {"\x1bOo", "47/53"}, {"\x1bOn", "46/52"},
      {"\x1bOl", "44/51"}, {"\x1bOX", "61/13"},
      // Focus reports: in as an event, out dropped; neither a key.
      {"\x1b[I", "focus"}, {"\x1b[O", ""}, {"\x1b[Ix\x1b[O\x1b[I", "focus 120/45 focus"},
      {"\x1b[2I", ""},
      // A bracketed paste is dropped whole, whatever it holds; keys resume
      // after its end.
      {"\x1b[200~y\r\n\x1b[201~", ""}, {"\x1b[200~\x1b[201~\r", "13/28"},
      {"\x1b[200~\x1b[A\x1b\x1b[20\x1b[201x\x1b[2017~\r\x1b[201~y", "121/21"},
      {"\x1b[200~\x1b]0;t\x07\x1b[<0;1;1M\x1b[200~\r\x1b[201~", ""},
      {"\x1b[200~" + std::string(300, '\r') + "\x1b[201~\x1b[B", "0/80"},
      // Control strings up to BEL or ST, whatever they hold.
      {"\x1b]11;rgb:0000/0000/0000\x07", ""}, {"\x1b]0;title\x1b\\", ""},
      {"\x1bP1$r0m\x1b\\", ""}, {"\x1b_Gi=1;OK\x1b\\", ""}, {"\x1b^note\x07", ""},
      {"\x1bXstart\x1b\\", ""}, {"\x1b]52;c;\r\n\x1b[A\x1bx\x1b\x1b\\q", "113/16"},
      {"\x1bP1$r0m\x07", ""}, {"\x1b_Gi=1;\r\x07", ""}, {"\x1b^\r\x1b\\", ""}, {"\x1bX\r\x07", ""},
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\\r", "13/28"}, {"\x1b_\x1b[200~\x07\r", "13/28"},
      {"\x1bP\r\x1b[B\x07\r", "13/28"}, {"\x1b]" + std::string(300, '\r') + "\x07", ""},
      {"\x1b]11;rgb:00", ""},
      // X10 mouse: three raw bytes, never read as keys or UTF-8.
      {X10(0, 10, 5), "m(10,5,1)"}, {X10(0, 10, 5) + X10(3, 10, 5), "m(10,5,1) m(10,5,0)"},
      {X10(2, 150, 40), "m(150,40,2)"}, {X10(32, 12, 6), "m(12,6,1)"}, {X10(64, 1, 1), ""},
      {kX10 + "\x1b\x1b\x1b" "a", "97/30"}, {kX10 + "\xc3\xa9\xc3" "b", "98/48"},
  };
  return cases;
}

TEST(InputDecoder, DecodesEachSequenceToItsEvents) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Decode({c.bytes}), c.expected) << "bytes: " << testing::PrintToString(c.bytes);
  }
}

TEST(InputDecoder, GivesTheSameEventsHoweverTheBytesAreSplit) {
  for (const Case& c : Cases()) {
    std::string_view bytes = c.bytes;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      EXPECT_EQ(Decode({bytes.substr(0, cut), bytes.substr(cut)}), c.expected)
          << "bytes: " << testing::PrintToString(c.bytes) << " cut at " << cut;
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
    EXPECT_EQ(Decode(single, InputDecoder::kMaxEventsPerByte), c.expected)
        << "bytes one by one, no room to spare: " << testing::PrintToString(c.bytes);
  }
}

TEST(InputDecoder, AllCasesInOneStreamDecodeAsEachAlone) {
  // Every complete case leaves the decoder clean for the next one. Cases
  // that end held (they need the time-out) and mouse cases (the buttons
  // stay held) are left out.
  std::string stream;
  std::string expected;
  for (const Case& c : Cases()) {
    InputDecoder alone;
    std::vector<InputEvent> events;
    FeedAll(alone, c.bytes, 16, events);
    if (alone.PatienceMs() != -1 || alone.Pasting() || c.expected.find("m(") != std::string::npos) continue;
    stream += c.bytes;
    if (!c.expected.empty()) expected += (expected.empty() ? "" : " ") + c.expected;
  }
  EXPECT_EQ(Decode({stream}), expected);
}

// Each piece one read of the terminal, followed by the end of that read,
// then the time-out a quiet terminal gives.
std::string DecodeReads(const std::vector<std::string_view>& reads, bool lineFeedIsEnter = false) {
  InputDecoder decoder;
  decoder.SetLineFeedIsEnter(lineFeedIsEnter);
  std::vector<InputEvent> events;
  for (std::string_view read : reads) {
    FeedAll(decoder, read, 16, events);
    InputEvent out[1];
    int count = decoder.EndOfRead(out, 1);
    events.insert(events.end(), out, out + count);
  }
  ExpireInto(decoder, events);
  return EventsText(events);
}

struct ReadsCase {
  const char* what;
  std::vector<std::string_view> reads;
  std::string expected;
};

TEST(InputDecoder, AltWithAControlStringsOpeningAloneInItsReadIsAltWithThatKey) {
  const ReadsCase cases[] = {
      // Alt-], Alt-Shift-P, Alt-Shift-X, Alt-_ and Alt-^ as kitty, konsole
      // and alacritty send them, then Enter or Esc typed after: both still
      // count.
      // Alt-] is 0 and 27 as on the PC, so a menu takes its second half for
      // Esc; the safe answer.
      {"Alt-] then Enter", {"\x1b]", "\r"}, "0/27 13/28"},
      {"Alt-Shift-P then Esc", {"\x1bP", "\x1b"}, "0/25 27/1"},
      {"Alt-Shift-X", {"\x1bX"}, "0/45"},
      {"Alt-_ (Alt-Shift-minus)", {"\x1b_"}, "0/130"},
      {"Alt-^ (Alt-Shift-6)", {"\x1b^", "\r"}, "0/125 13/28"},
      {"Alt-] alone in its read", {"\x1b]"}, "0/27"},
      // A terminal's reply comes whole: still swallowed.
      {"colour reply", {"\x1b]11;rgb:0000/0000/0000\x07", "\r"}, "13/28"},
      {"reply ended by ST", {"\x1bP1$r0m\x1b\\", "y"}, "121/21"},
      // Alt with a printable key or with Enter, whatever the reads.
      {"Alt-x", {"\x1bx"}, "0/45"},
      {"Alt-Enter", {"\x1b\r"}, "0/28"},
      {"Alt-Enter split", {"\x1b", "\r"}, "0/28"},
      // Esc alone at a read's end still waits for the time-out.
      {"Esc, then the time-out", {"\x1b"}, "27/1"},
      {"Esc twice", {"\x1b", "\x1b"}, "27/1 27/1"},
  };
  for (const ReadsCase& c : cases) {
    EXPECT_EQ(DecodeReads(c.reads), c.expected) << c.what;
  }
  // Without the end of its read, Alt-] is taken at the time-out.
  EXPECT_EQ(Decode({"\x1b]"}), "0/27");
}

TEST(InputDecoder, KeypadEnterIsEnterInEachFormTerminalsSend) {
  struct Form {
    const char* what;
    std::string_view bytes;
    bool lineFeedIsEnter;
    std::string expected;
  };
  const Form forms[] = {
      {"normal keypad mode: CR", "\r", false, "13/28"},
      {"application keypad mode: SS3 M", "\x1bOM", false, "13/28"},
      {"with a modifier: SS3 2 M", "\x1bO2M", false, "13/28"},
      {"where the terminal sends byte 10", "\n", true, "13/28"},
      {"byte 10 elsewhere is Ctrl-J", "\n", false, "10/36"},
      {"Ctrl-J where byte 10 is Enter is Enter", "\n\n", true, "13/28 13/28"},
  };
  for (const Form& f : forms) {
    EXPECT_EQ(DecodeReads({f.bytes}, f.lineFeedIsEnter), f.expected) << f.what;
  }
}

TEST(InputDecoder, HoldsEscOnlyUntilTheTimeOut) {
  InputDecoder decoder;
  EXPECT_EQ(decoder.PatienceMs(), -1);
  std::vector<InputEvent> events;
  FeedAll(decoder, "\x1b", 4, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(decoder.PatienceMs(), InputDecoder::kEscapeWaitMs);
  ExpireInto(decoder, events);
  EXPECT_EQ(decoder.PatienceMs(), -1);
  // After the time-out the next bytes are typed keys, not a sequence.
  FeedAll(decoder, "[A", 4, events);
  EXPECT_EQ(EventsText(events), "27/1 91/26 65/30");
}

TEST(InputDecoder, WaitsLongerForTheRestOfAStartedSequence) {
  for (std::string_view start : {"\x1b[", "\x1bO", "\x1b[1;", "\x1b[<0;1", "\x1b[M!", "\xe2\x95"}) {
    InputDecoder decoder;
    std::vector<InputEvent> events;
    FeedAll(decoder, start, 4, events);
    EXPECT_EQ(decoder.PatienceMs(), InputDecoder::kSequenceWaitMs)
        << testing::PrintToString(std::string(start));
    ExpireInto(decoder, events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(decoder.PatienceMs(), -1);
  }
}

TEST(InputDecoder, ControlStringsWaitLongerAndThenTheirRestIsKeys) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  FeedAll(decoder, "\x1b]11;rgb:", 4, events);
  EXPECT_EQ(decoder.PatienceMs(), InputDecoder::kStringWaitMs);
  ExpireInto(decoder, events);
  FeedAll(decoder, "\r", 4, events);
  EXPECT_EQ(EventsText(events), "13/28");
}

TEST(InputDecoder, APasteLastsUntilItsEndHoweverLongItWaits) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  FeedAll(decoder, "\x1b[200~y\r", 4, events);
  for (int quiet = 0; quiet < 3; ++quiet) {
    EXPECT_EQ(decoder.PatienceMs(), -1) << "nothing to time out";
    ExpireInto(decoder, events);
    FeedAll(decoder, "\r\x1b[201", 4, events);
  }
  EXPECT_TRUE(decoder.Pasting());
  FeedAll(decoder, "\x1b[201~\r", 4, events);
  EXPECT_FALSE(decoder.Pasting());
  EXPECT_EQ(EventsText(events), "13/28");
}

TEST(InputDecoder, TakesNoByteWithoutRoomForItsEvents) {
  InputDecoder decoder;
  InputEvent out[2];
  const std::uint8_t bytes[] = {'a', 'b'};
  InputDecoder::Result result = decoder.Feed(bytes, 2, out, 1);
  EXPECT_EQ(result.bytesTaken, 0u);
  EXPECT_EQ(result.eventsStored, 0);
  result = decoder.Feed(bytes, 2, out, 2);
  EXPECT_EQ(result.bytesTaken, 1u);
  EXPECT_EQ(result.eventsStored, 1);
}

}  // namespace
