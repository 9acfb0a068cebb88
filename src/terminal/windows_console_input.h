#pragma once
// What the Windows console's input records mean to the program: keys as the
// PC's keyboard buffer held them, the mouse as the PC's driver reported it.
// Plain code over copies of the records' fields, so that it is built and
// tested on every platform; the console device copies each record in.
//
// Keys: a character as its code page 437 byte (one without a CP437 byte is
// dropped) with the record's scan code; Esc, Enter, Backspace and Tab as
// the PC's keys even when the record carries no character (wine sends Esc
// so); the cursor, page, Ins/Del and function keys as 0 + the PC scan code,
// modifiers dropped, as the terminal's decoder does; Shift-Tab as 0 + 15;
// Alt with a key as 0 + the key's Alt code; Ctrl-C as the byte 3 (the
// console's own Ctrl-C handling is off). Ctrl-Break (VK_CANCEL) is a break,
// not a key. Releases, modifier and lock keys alone, and the keypad keys
// typed while Alt composes a character are nothing; the character Alt
// composes comes with its release, as on Windows.

#include <cstdint>

#include "console/device.h"

// The fields of a KEY_EVENT_RECORD that matter here.
struct ConsoleKeyRecord {
  bool keyDown;
  std::uint16_t repeatCount;
  std::uint16_t virtualKey;
  std::uint16_t virtualScan;
  std::uint16_t character;  // one UTF-16 unit; 0 for none
  std::uint32_t controlKeyState;
};

// The fields of a MOUSE_EVENT_RECORD that matter here; the position is in
// the console buffer's cells, from 0.
struct ConsoleMouseRecord {
  int x;
  int y;
  std::uint32_t buttonState;
};

// Windows' own numbers for the keys, states and buttons above (the device
// checks them against the system's headers).
namespace WindowsKey {
constexpr std::uint16_t Cancel = 0x03;
constexpr std::uint16_t Back = 0x08;
constexpr std::uint16_t Tab = 0x09;
constexpr std::uint16_t Clear = 0x0C;
constexpr std::uint16_t Return = 0x0D;
constexpr std::uint16_t Shift = 0x10;
constexpr std::uint16_t Control = 0x11;
constexpr std::uint16_t Menu = 0x12;  // Alt
constexpr std::uint16_t Escape = 0x1B;
constexpr std::uint16_t Prior = 0x21;  // PgUp
constexpr std::uint16_t Next = 0x22;   // PgDn
constexpr std::uint16_t End = 0x23;
constexpr std::uint16_t Home = 0x24;
constexpr std::uint16_t Left = 0x25;
constexpr std::uint16_t Up = 0x26;
constexpr std::uint16_t Right = 0x27;
constexpr std::uint16_t Down = 0x28;
constexpr std::uint16_t Insert = 0x2D;
constexpr std::uint16_t Delete = 0x2E;
constexpr std::uint16_t Numpad0 = 0x60;
constexpr std::uint16_t Numpad9 = 0x69;
constexpr std::uint16_t F1 = 0x70;
constexpr std::uint16_t F10 = 0x79;
constexpr std::uint16_t F11 = 0x7A;
constexpr std::uint16_t F12 = 0x7B;

constexpr std::uint32_t RightAltPressed = 0x0001;
constexpr std::uint32_t LeftAltPressed = 0x0002;
constexpr std::uint32_t RightCtrlPressed = 0x0004;
constexpr std::uint32_t LeftCtrlPressed = 0x0008;
constexpr std::uint32_t ShiftPressed = 0x0010;
constexpr std::uint32_t EnhancedKey = 0x0100;

constexpr std::uint32_t LeftButtonPressed = 0x0001;   // FROM_LEFT_1ST_BUTTON_PRESSED
constexpr std::uint32_t RightButtonPressed = 0x0002;  // RIGHTMOST_BUTTON_PRESSED
}  // namespace WindowsKey

struct KeyRecordMeaning {
  enum class Kind : std::uint8_t { Nothing, Key, Break };
  Kind kind;
  KeyStroke key;
  // How often the key was struck: the record's repeat count, at least 1.
  int strokes;
};

KeyRecordMeaning MeaningOfKeyRecord(const ConsoleKeyRecord& record);

// The report for a mouse record, the position as the screen cell (1-based)
// when the program's screen starts at cell (originX, originY) of the
// buffer; left and right buttons as the PC's bits 0 and 1, the others
// dropped.
MouseReport MeaningOfMouseRecord(const ConsoleMouseRecord& record, int originX, int originY);
