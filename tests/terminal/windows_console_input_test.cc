// The Windows console's key and mouse records as the PC's keys and mouse
// reports, case by case from tables.

#include "terminal/windows_console_input.h"

#include <gtest/gtest.h>

#include "console/keys.h"

namespace {

using Kind = KeyRecordMeaning::Kind;

constexpr std::uint32_t None = 0;
constexpr std::uint32_t Shift = WindowsKey::ShiftPressed;
constexpr std::uint32_t LeftCtrl = WindowsKey::LeftCtrlPressed;
constexpr std::uint32_t LeftAlt = WindowsKey::LeftAltPressed;
// AltGr, as Windows reports it.
constexpr std::uint32_t AltGr = WindowsKey::RightAltPressed | WindowsKey::LeftCtrlPressed;
// Windows sets this on the separate arrow keys and on the keypad's Enter, but not on the keypad's
// own arrows, so the table's two kinds of Down differ by it.
constexpr std::uint32_t Enhanced = WindowsKey::EnhancedKey;

// The virtual-key code of a letter or digit is its ASCII code, the capital's for a letter,
// whatever Shift does: 'a' and 'A' both come with KeyA.
constexpr std::uint16_t KeyA = 'A';
constexpr std::uint16_t KeyC = 'C';
constexpr std::uint16_t KeyQ = 'Q';
constexpr std::uint16_t KeyX = 'X';
constexpr std::uint16_t Key1 = '1';
constexpr std::uint16_t KeyE = 'E';
// The letters on their rows (keys.h): E two after Q, X and C two and three
// after the backslash.
constexpr std::uint8_t ScanE = Scan::Q + 2;
constexpr std::uint8_t ScanX = Scan::Backslash + 2;
constexpr std::uint8_t ScanC = Scan::Backslash + 3;
// The keypad's 2 is the Down key's scan code.
constexpr std::uint8_t ScanKeypad2 = Scan::Down;
constexpr std::uint16_t CapsLock = 0x14;
constexpr std::uint16_t LeftWindows = 0x5B;
constexpr std::uint8_t Cp437EAcute = 130;
// Alt with a letter keeps the letter's scan code and loses only its character, unlike Alt with a
// digit, which is expected as Scan::AltDigit1.
constexpr std::uint8_t AltXScan = ScanX;

// A record and what it must mean. A character of 0 in a key marks one known by its scan code
// alone, such as an arrow or Alt-X.
struct KeyCase {
  const char* what;
  ConsoleKeyRecord record;
  Kind kind;
  std::uint8_t character;
  std::uint8_t scan;
  int strokes;
};

// The virtual key, scan code and character share one type, so the compiler lets them be swapped.
// The repeat count comes last here but second in the record.
ConsoleKeyRecord Down(std::uint16_t key, std::uint16_t scan, std::uint16_t character, std::uint32_t state = None,
                      std::uint16_t repeat = 1) {
  return ConsoleKeyRecord{true, repeat, key, scan, character, state};
}

// In the table a release means nothing, except Alt's when it carries a composed character.
ConsoleKeyRecord Up(std::uint16_t key, std::uint16_t scan, std::uint16_t character, std::uint32_t state = None) {
  return ConsoleKeyRecord{false, 1, key, scan, character, state};
}

// What a record leaves out is filled in from the virtual key: Escape with scan code and character
// 0 still gives 27 and Scan::Esc. Shift-Tab loses its 9, which sets it apart from Tab, and Ctrl-Up
// is plain Up, while Ctrl-Enter keeps the 10 the record holds. A repeat count of 3 gives three
// strokes, but 0 still gives one, so the press is not lost.
TEST(WindowsConsoleInput, KeyRecordsMeanThePcsKeys) {
  // Alt has several meanings here. Held with X it turns the character to 0, but right Alt with
  // left Ctrl is AltGr, and its '@' must stay '@'. The keypad keys pressed under Alt are part of a
  // code being composed, so they give nothing; the finished character arrives with Alt's release
  // and is taken there, with scan code 0. Taking the keypad keys too would add strokes beside the
  // composed character.
  const KeyCase cases[] = {
      {"a letter", Down(KeyA, Scan::A, 'a'), Kind::Key, 'a', Scan::A, 1},
      {"a capital", Down(KeyA, Scan::A, 'A', Shift), Kind::Key, 'A', Scan::A, 1},
      {"a held key repeats", Down(KeyA, Scan::A, 'a', None, 3), Kind::Key, 'a', Scan::A, 3},
      {"a repeat count of 0 is one stroke", Down(KeyA, Scan::A, 'a', None, 0), Kind::Key, 'a', Scan::A, 1},
      {"Enter", Down(WindowsKey::Return, Scan::Enter, 13), Kind::Key, 13, Scan::Enter, 1},
      {"keypad Enter", Down(WindowsKey::Return, Scan::Enter, 13, Enhanced), Kind::Key, 13, Scan::Enter, 1},
      {"Ctrl-Enter is key 10, not Enter", Down(WindowsKey::Return, Scan::Enter, 10, LeftCtrl), Kind::Key, 10,
       Scan::Enter, 1},
      {"Esc", Down(WindowsKey::Escape, Scan::Esc, 27), Kind::Key, 27, Scan::Esc, 1},
      {"Esc with no character, as wine sends it", Down(WindowsKey::Escape, 0, 0), Kind::Key, 27, Scan::Esc, 1},
      {"Enter with no character", Down(WindowsKey::Return, 0, 0), Kind::Key, 13, Scan::Enter, 1},
      {"Backspace with no character", Down(WindowsKey::Back, 0, 0), Kind::Key, 8, Scan::Backspace, 1},
      {"Shift-Tab", Down(WindowsKey::Tab, Scan::Tab, 9, Shift), Kind::Key, 0, Scan::Tab, 1},
      {"Ctrl-C is the byte 3", Down(KeyC, ScanC, 3, LeftCtrl), Kind::Key, 3, ScanC, 1},
      {"Up", Down(WindowsKey::Up, Scan::Up, 0, Enhanced), Kind::Key, 0, Scan::Up, 1},
      {"Down, held", Down(WindowsKey::Down, Scan::Down, 0, Enhanced, 2), Kind::Key, 0, Scan::Down, 2},
      {"PgUp", Down(WindowsKey::Prior, Scan::PgUp, 0, Enhanced), Kind::Key, 0, Scan::PgUp, 1},
      {"PgDn", Down(WindowsKey::Next, Scan::PgDn, 0, Enhanced), Kind::Key, 0, Scan::PgDn, 1},
      {"keypad 2 with Num Lock off is Down", Down(WindowsKey::Down, ScanKeypad2, 0), Kind::Key, 0, Scan::Down, 1},
      {"Up with no scan code in the record", Down(WindowsKey::Up, 0, 0), Kind::Key, 0, Scan::Up, 1},
      {"Ctrl-Up drops the Ctrl", Down(WindowsKey::Up, Scan::Up, 0, Enhanced | LeftCtrl), Kind::Key, 0, Scan::Up, 1},
      {"Delete", Down(WindowsKey::Delete, Scan::Del, 0, Enhanced), Kind::Key, 0, Scan::Del, 1},
      {"F1", Down(WindowsKey::F1, Scan::F1, 0), Kind::Key, 0, Scan::F1, 1},
      {"F10", Down(WindowsKey::F10, 0, 0), Kind::Key, 0, Scan::F10, 1},
      {"F12", Down(WindowsKey::F12, 0, 0), Kind::Key, 0, Scan::F12, 1},
      {"a letter outside ASCII as its CP437 byte", Down(KeyE, ScanE, u'\u00e9'), Kind::Key, Cp437EAcute, ScanE, 1},
      {"a character CP437 lacks", Down(KeyE, ScanE, u'\u20ac'), Kind::Nothing, 0, 0, 0},
      {"half of a surrogate pair", Down(KeyE, 0, 0xD83D), Kind::Nothing, 0, 0, 0},
      {"Alt-X", Down(KeyX, ScanX, 'x', LeftAlt), Kind::Key, 0, AltXScan, 1},
      {"Alt-1 has a code of its own", Down(Key1, Scan::Digit1, '1', LeftAlt), Kind::Key, 0, Scan::AltDigit1, 1},
      {"Alt-Space keeps its space", Down(' ', Scan::Space, ' ', LeftAlt), Kind::Key, ' ', Scan::Space, 1},
      {"an AltGr character is a plain one", Down(KeyQ, Scan::Q, '@', AltGr), Kind::Key, '@', Scan::Q, 1},
      {"a keypad digit while Alt composes", Down(WindowsKey::Numpad0 + 1, 79, 0, LeftAlt), Kind::Nothing, 0, 0, 0},
      {"a keypad arrow while Alt composes", Down(WindowsKey::Down, ScanKeypad2, 0, LeftAlt), Kind::Nothing, 0, 0, 0},
      {"Alt let go with the character it composed", Up(WindowsKey::Menu, Scan::Alt, u'\u00e9'), Kind::Key, Cp437EAcute,
       0, 1},
      {"Ctrl-Break", Down(WindowsKey::Cancel, 70, 0, LeftCtrl | Enhanced), Kind::Break, 0, 0, 1},
      {"a key let go", Up(KeyA, Scan::A, 'a'), Kind::Nothing, 0, 0, 0},
      {"Shift alone", Down(WindowsKey::Shift, Scan::LeftShift, 0, Shift), Kind::Nothing, 0, 0, 0},
      {"Ctrl alone", Down(WindowsKey::Control, 29, 0, LeftCtrl), Kind::Nothing, 0, 0, 0},
      {"Alt alone", Down(WindowsKey::Menu, Scan::Alt, 0, LeftAlt), Kind::Nothing, 0, 0, 0},
      {"Caps Lock", Down(CapsLock, Scan::CapsLock, 0), Kind::Nothing, 0, 0, 0},
      {"the Windows key", Down(LeftWindows, 91, 0, Enhanced), Kind::Nothing, 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyRecordMeaning meaning = MeaningOfKeyRecord(c.record);
    EXPECT_EQ(meaning.kind, c.kind);
    // The other kinds have no key to compare, so for them the table's last three values are not
    // looked at.
    if (c.kind != Kind::Key) continue;
    EXPECT_EQ(meaning.key.character, c.character);
    EXPECT_EQ(meaning.key.scan, c.scan);
    EXPECT_EQ(meaning.strokes, c.strokes);
  }
}

// The column is x - originX + 1, and the row likewise, as the PC's cells count from 1: y 111 with
// origin 100 gives row 12. Nothing is clamped, so x 2 with origin 5 gives column -2. Left counts 1
// and right 2, and both together 3.
TEST(WindowsConsoleInput, MouseRecordsGiveTheCellFromTheScreensOriginAndThePcsButtons) {
  constexpr std::uint32_t Left = WindowsKey::LeftButtonPressed;
  constexpr std::uint32_t Right = WindowsKey::RightButtonPressed;
  constexpr std::uint32_t Middle = 0x0004;  // FROM_LEFT_2ND_BUTTON_PRESSED
  // A wheel record carries its turn in the high 16 bits, here 0x78, or 120, one notch. Those bits
  // must not pass for buttons, while the left button's bit beside them still counts.
  constexpr std::uint32_t WheelDelta = 0x00780000;
  struct {
    const char* what;
    ConsoleMouseRecord record;
    int originX;
    int originY;
    MouseReport report;
  } cases[] = {
      {"the top left cell", {0, 0, 0}, 0, 0, {1, 1, 0}},
      {"a window scrolled down the buffer", {38, 111, Left}, 0, 100, {39, 12, 1}},
      {"the right button", {10, 5, Right}, 0, 0, {11, 6, 2}},
      {"both buttons", {10, 5, Left | Right}, 0, 0, {11, 6, 3}},
      {"the middle button is none of the PC's", {10, 5, Middle}, 0, 0, {11, 6, 0}},
      {"a wheel turned with the left button held", {10, 5, WheelDelta | Left}, 0, 0, {11, 6, 1}},
      {"above and left of the screen", {2, 3, 0}, 5, 10, {-2, -6, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MouseReport report = MeaningOfMouseRecord(c.record, c.originX, c.originY);
    EXPECT_EQ(report.column, c.report.column);
    EXPECT_EQ(report.row, c.report.row);
    EXPECT_EQ(report.buttons, c.report.buttons);
  }
}

}  // namespace
