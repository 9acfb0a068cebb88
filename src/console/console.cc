#include "console/console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/mouse_driver.h"
#include "console/pc_colours.h"

std::uint8_t ScreenMemory[SlotCount * SlotSize];
std::uint8_t KeyboardStatus[2];

namespace {

constexpr std::uint8_t StartAttribute = AttributeOf(Colour::LightGrey, Colour::Black);

// The control bytes that the console's writes obey.
constexpr std::uint8_t BellByte = 7;
constexpr std::uint8_t BackspaceByte = 8;
constexpr std::uint8_t LineFeedByte = 10;
constexpr std::uint8_t CarriageReturnByte = 13;

// Below this a tone is no tone, as the PC's timer cannot make it.
constexpr int LowestTone = 19;
constexpr int RowBytes = ScreenColumns * 2;

ConsoleDevice* Device = nullptr;
std::uint8_t Attribute = StartAttribute;
int Column = 1;
int Row = 1;

// A ring of key strokes, and the scan code still owed for an extended key
// whose first half (0) has been read.
KeyStroke KeyQueue[KeyQueueSize];
int QueueHead = 0;
int QueueCount = 0;
bool ScanOwed = false;
std::uint8_t OwedScan = 0;

// Key repeat. Keyboards repeat a held key 25 to 40 times a second (every
// 25 to 40 ms; X's default is 25/s, Windows' and macOS' fastest about
// 30/s), after a first delay of 200 to 600 ms. A key that comes again less
// than RepeatRunMs after itself is a repeat: 2.5 times the slowest usual
// rate, so a late or jittered repeat still counts, and well under the 150
// to 200 ms of the fastest deliberate double press. A run ends at its first
// gap of RepeatEndMs or more: above the slowest rate with room for a busy
// machine or a slow link, below the shortest first delay, so a key let go
// and pressed again is never taken for the same run.
constexpr long long RepeatRunMs = 100;
constexpr long long RepeatEndMs = 150;

bool SameKey(const KeyStroke& a, const KeyStroke& b) { return a.character == b.character && a.scan == b.scan; }

// The last key that arrived, whether it repeated the key before it, and the
// run of repeats that the keyboard's flush found going on, whose further
// repeats are dropped.
KeyStroke LastKey{};
long long LastKeyMs = 0;
bool LastKeyRepeats = false;
bool DroppingRepeats = false;
KeyStroke RepeatedKey{};
long long LastRepeatMs = 0;

void EmptyKeyboard() {
  QueueHead = 0;
  QueueCount = 0;
  ScanOwed = false;
}

void Enqueue(const KeyStroke& key, long long atMs) {
  LastKeyRepeats = SameKey(key, LastKey) && atMs - LastKeyMs < RepeatRunMs;
  LastKey = key;
  LastKeyMs = atMs;
  if (DroppingRepeats) {
    if (SameKey(key, RepeatedKey) && atMs - LastRepeatMs < RepeatEndMs) {
      LastRepeatMs = atMs;
      return;
    }
    DroppingRepeats = false;
  }
  if (QueueCount == KeyQueueSize) return;
  KeyQueue[(QueueHead + QueueCount) % KeyQueueSize] = key;
  ++QueueCount;
}

KeyStroke Dequeue() {
  KeyStroke key = KeyQueue[QueueHead];
  QueueHead = (QueueHead + 1) % KeyQueueSize;
  --QueueCount;
  return key;
}

// The events taken from the device at once. They go straight on, keys to
// the key queue and mouse reports to the mouse driver: what the device has
// not handed over yet stays with it.
constexpr int InputBatch = 32;
static_assert(InputBatch >= MinInputEvents, "room for what one byte a device reads can complete");

// Returns how many events the device delivered.
int Pump(int timeoutMs) {
  if (Device == nullptr) return 0;
  InputEvent events[InputBatch];
  int count = Device->WaitInput(timeoutMs, events, InputBatch);
  const long long handedOverMs = count > 0 ? Device->NowMs() : 0;
  for (int i = 0; i < count; ++i) {
    if (events[i].kind == InputEvent::Kind::Key) {
      Enqueue(events[i].key, events[i].atMs >= 0 ? events[i].atMs : handedOverMs);
    } else if (events[i].kind == InputEvent::Kind::Mouse) {
      FeedMouseDriver(events[i].mouse);
    }
  }
  return count;
}

std::uint8_t* CellAtCursor() { return ScreenMemory + CellOffset(Column, Row); }

void ScrollUp(std::uint8_t fill) {
  std::memmove(ScreenMemory, ScreenMemory + RowBytes, RowBytes * (ScreenRows - 1));
  std::uint8_t* bottom = ScreenMemory + RowBytes * (ScreenRows - 1);
  for (int c = 0; c < ScreenColumns; ++c) {
    bottom[2 * c] = ' ';
    bottom[2 * c + 1] = fill;
  }
}

// fill: the colours of a new bottom row.
void LineFeed(std::uint8_t fill) {
  if (Row == ScreenRows) {
    ScrollUp(fill);
  } else {
    ++Row;
  }
}

// keepColours: the cell keeps its attribute, as DOS's standard output left
// it; otherwise it takes the current attribute, as the console's writes do.
void PutByte(std::uint8_t byte, bool keepColours = false) {
  switch (byte) {
    case BellByte:
      if (Device != nullptr) Device->Bell();
      return;
    case BackspaceByte:
      if (Column > 1) --Column;
      return;
    case LineFeedByte:
      LineFeed(keepColours ? CellAtCursor()[1] : Attribute);
      return;
    case CarriageReturnByte:
      Column = 1;
      return;
    default:
      break;
  }
  std::uint8_t* cell = CellAtCursor();
  cell[0] = byte;
  if (!keepColours) cell[1] = Attribute;
  if (Column == ScreenColumns) {
    Column = 1;
    LineFeed(keepColours ? cell[1] : Attribute);
  } else {
    ++Column;
  }
}

void TakeBreak() {
  int signal = PendingBreak;
  if (signal == 0) return;
  PendingBreak = 0;
  EmptyKeyboard();
  if (signal != SIGINT) EndProcess(128 + signal);
  PutByte('^');
  PutByte('C');
  PutByte(CarriageReturnByte);
  PutByte(LineFeedByte);
  EndProcess(255);
}

}  // namespace

void SetConsoleDevice(ConsoleDevice* device) {
  Device = device;
  EmptyKeyboard();
  LastKey = KeyStroke{};
  LastKeyMs = 0;
  LastKeyRepeats = false;
  DroppingRepeats = false;
  ForgetMouseDriver();
}

void SetTextMode() { Attribute = StartAttribute; }

void SetForeground(int colour) {
  Attribute = static_cast<std::uint8_t>((Attribute & BackgroundBits) | (colour & ForegroundBits) |
                                        (colour > Colour::White ? BlinkBit : 0));
}

void SetBackground(int colour) {
  Attribute = static_cast<std::uint8_t>((Attribute & (ForegroundBits | BlinkBit)) |
                                        ((colour & DarkColourBits) << BackgroundShift));
}

void ClearScreen() {
  for (int i = 0; i < SlotSize; i += 2) {
    ScreenMemory[i] = ' ';
    ScreenMemory[i + 1] = Attribute;
  }
  Column = 1;
  Row = 1;
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  Column = column;
  Row = row;
}

std::uint8_t CurrentAttribute() { return Attribute; }
int CursorColumn() { return Column; }
int CursorRow() { return Row; }

void WriteChar(std::uint8_t byte) {
  PutByte(byte);
  TakeBreak();
}

void WriteBytes(const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) PutByte(bytes[i]);
  TakeBreak();
}

void WriteText(const char* text) {
  WriteBytes(reinterpret_cast<const std::uint8_t*>(text), static_cast<int>(std::strlen(text)));
}

void WriteLineEnd() {
  PutByte(CarriageReturnByte);
  PutByte(LineFeedByte);
  TakeBreak();
}

void FlushScreen() {
  if (Device != nullptr) Device->Present(ScreenMemory, Column, Row);
}

bool KeyWaiting() {
  if (PendingBreak != 0 || ScanOwed || QueueCount > 0) return true;
  FlushScreen();
  // The mouse driver keeps reports for its next answers: the caller's loop
  // must come round to ask for them rather than wait for more input.
  Pump(TakeMouseReportsOwed() ? 0 : -1);
  return PendingBreak != 0 || QueueCount > 0;
}

std::uint8_t ReadKey() {
  while (!KeyWaiting()) {
  }
  TakeBreak();
  if (ScanOwed) {
    ScanOwed = false;
    return OwedScan;
  }
  KeyStroke key = Dequeue();
  if (key.character == 0) {
    ScanOwed = true;
    OwedScan = key.scan;
  }
  return key.character;
}

void ResetKeyboardStatus() {
  KeyboardStatus[0] = 0;
  KeyboardStatus[1] = 0;
}

void FlushKeyboard() {
  PollInput();
  EmptyKeyboard();
  // A key still repeating now was held down before: its next repeats are
  // no more typed now than the ones just dropped.
  if (Device != nullptr && LastKeyRepeats && Device->NowMs() - LastKeyMs < RepeatEndMs) {
    DroppingRepeats = true;
    RepeatedKey = LastKey;
    LastRepeatMs = LastKeyMs;
  }
}

void PollInput() {
  while (Pump(0) > 0) {
  }
}

bool StandardOutputOnScreen() { return Device != nullptr && Device->ShowsStandardOutput(); }

void WriteStandardOutput(const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) PutByte(bytes[i], true);
}

void Delay(int ms) {
  FlushScreen();
  if (Device != nullptr && ms > 0) Device->Sleep(ms);
}

void Sound(int hertz) {
  if (hertz < LowestTone) return;
  FlushScreen();
  if (Device != nullptr) Device->ToneOn(hertz);
}

void NoSound() {
  FlushScreen();
  if (Device != nullptr) Device->ToneOff();
}

void EndProcess(int status) {
  FlushScreen();
  RestoreConsoleDevice();
  std::fflush(nullptr);
  std::exit(status);
}

void RestoreConsoleDevice() {
  if (Device != nullptr) Device->Restore();
}
