#include "terminal/windows_console_input.h"

#include <algorithm>

#include "console/keys.h"
#include "terminal/cp437.h"

namespace {

constexpr std::uint32_t AltPressed = WindowsKey::LeftAltPressed | WindowsKey::RightAltPressed;
constexpr std::uint32_t CtrlPressed = WindowsKey::LeftCtrlPressed | WindowsKey::RightCtrlPressed;
constexpr std::uint16_t FirstNonAscii = 0x80;

struct ExtendedKey {
  std::uint16_t virtualKey;
  std::uint8_t scan;
};

constexpr ExtendedKey ExtendedKeys[] = {
    {WindowsKey::Home, Scan::Home},  {WindowsKey::Up, Scan::Up},       {WindowsKey::Prior, Scan::PgUp},
    {WindowsKey::Left, Scan::Left},  {WindowsKey::Right, Scan::Right}, {WindowsKey::End, Scan::End},
    {WindowsKey::Down, Scan::Down},  {WindowsKey::Next, Scan::PgDn},   {WindowsKey::Insert, Scan::Ins},
    {WindowsKey::Delete, Scan::Del}, {WindowsKey::F11, Scan::F11},     {WindowsKey::F12, Scan::F12},
};

// The keys with a character of their own, for records that carry none.
struct OwnCharacterKey {
  std::uint16_t virtualKey;
  std::uint8_t character;
  std::uint8_t scan;
};

constexpr OwnCharacterKey OwnCharacterKeys[] = {
    {WindowsKey::Escape, KeyChar::Esc, Scan::Esc},
    {WindowsKey::Return, KeyChar::Enter, Scan::Enter},
    {WindowsKey::Back, KeyChar::Backspace, Scan::Backspace},
    {WindowsKey::Tab, KeyChar::Tab, Scan::Tab},
};

KeyRecordMeaning Nothing() { return KeyRecordMeaning{KeyRecordMeaning::Kind::Nothing, KeyStroke{0, 0}, 0}; }

KeyRecordMeaning Struck(std::uint8_t character, std::uint8_t scan, int strokes) {
  return KeyRecordMeaning{KeyRecordMeaning::Kind::Key, KeyStroke{character, scan}, std::max(strokes, 1)};
}

// The CP437 byte of a UTF-16 unit, or -1.
int Cp437Byte(std::uint16_t unit) {
  if (unit < FirstNonAscii) return unit;
  return UnicodeToCp437(unit);
}

// The keypad's digits, and its other keys when Num Lock is off (they come
// without the enhanced flag that the separate cursor block has).
bool IsKeypadKey(const ConsoleKeyRecord& record) {
  const std::uint16_t key = record.virtualKey;
  if (key >= WindowsKey::Numpad0 && key <= WindowsKey::Numpad9) return true;
  if ((record.controlKeyState & WindowsKey::EnhancedKey) != 0) return false;
  return key == WindowsKey::Clear || (key >= WindowsKey::Prior && key <= WindowsKey::Down) ||
         key == WindowsKey::Insert || key == WindowsKey::Delete;
}

// Alt with a key: 0 and the key's Alt code, which for the digit row is a
// code of its own; Alt-Space keeps its space.
KeyRecordMeaning AltKey(const ConsoleKeyRecord& record, int strokes) {
  const std::uint8_t scan = static_cast<std::uint8_t>(record.virtualScan);
  if (record.character == KeyChar::Space) return Struck(KeyChar::Space, scan, strokes);
  if (scan == 0) return Nothing();
  if (scan >= Scan::Digit1 && scan <= Scan::Equals) {
    return Struck(0, static_cast<std::uint8_t>(scan - Scan::Digit1 + Scan::AltDigit1), strokes);
  }
  return Struck(0, scan, strokes);
}

}  // namespace

KeyRecordMeaning MeaningOfKeyRecord(const ConsoleKeyRecord& record) {
  if (!record.keyDown) {
    // Alt let go after keypad digits: the character they composed.
    if (record.virtualKey == WindowsKey::Menu && record.character != 0) {
      const int byte = Cp437Byte(record.character);
      if (byte > 0) return Struck(static_cast<std::uint8_t>(byte), 0, 1);
    }
    return Nothing();
  }
  if (record.virtualKey == WindowsKey::Cancel) {
    return KeyRecordMeaning{KeyRecordMeaning::Kind::Break, KeyStroke{0, 0}, 1};
  }
  const int strokes = record.repeatCount;
  const bool alt = (record.controlKeyState & AltPressed) != 0;
  const bool ctrl = (record.controlKeyState & CtrlPressed) != 0;
  const bool shift = (record.controlKeyState & WindowsKey::ShiftPressed) != 0;
  // Windows reports AltGr as Alt with Ctrl: its characters are plain ones.
  const bool altAlone = alt && !ctrl;

  if (altAlone && IsKeypadKey(record)) return Nothing();
  if (record.virtualKey == WindowsKey::Tab && shift) return Struck(0, Scan::Tab, strokes);

  if (record.character != 0) {
    if (altAlone) return AltKey(record, strokes);
    const int byte = Cp437Byte(record.character);
    if (byte < 0) return Nothing();
    return Struck(static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(record.virtualScan), strokes);
  }
  for (const OwnCharacterKey& own : OwnCharacterKeys) {
    if (own.virtualKey == record.virtualKey) return Struck(own.character, own.scan, strokes);
  }
  if (record.virtualKey >= WindowsKey::F1 && record.virtualKey <= WindowsKey::F10) {
    return Struck(0, static_cast<std::uint8_t>(Scan::F1 + (record.virtualKey - WindowsKey::F1)), strokes);
  }
  for (const ExtendedKey& extended : ExtendedKeys) {
    if (extended.virtualKey == record.virtualKey) return Struck(0, extended.scan, strokes);
  }
  return Nothing();
}

MouseReport MeaningOfMouseRecord(const ConsoleMouseRecord& record, int originX, int originY) {
  std::uint8_t buttons = 0;
  if ((record.buttonState & WindowsKey::LeftButtonPressed) != 0) buttons |= LeftButton;
  if ((record.buttonState & WindowsKey::RightButtonPressed) != 0) buttons |= RightButton;
  return MouseReport{record.x - originX + 1, record.y - originY + 1, buttons};
}
