#pragma once
// Keys as the PC's keyboard buffer holds them: a character byte and the
// key's scan code. A key without a character (arrows, page and function
// keys) has character 0; the console then hands out the scan code on the
// next read.

#include <cstdint>

struct KeyStroke {
  std::uint8_t character;
  std::uint8_t scan;
};

// Scan codes of the PC's US keyboard, as the BIOS stores them.
namespace Scan {
inline constexpr std::uint8_t Esc = 1;
// The digit row, 1 2 ... 9 0 - =, numbered on from Digit1.
inline constexpr std::uint8_t Digit1 = 2;
inline constexpr std::uint8_t Equals = 13;
inline constexpr std::uint8_t Backspace = 14;
inline constexpr std::uint8_t Tab = 15;
// The letter rows: Q W E ... [ ] from Q, A S D ... ; ' ` from A, and
// \ Z X ... , . / from Backslash.
inline constexpr std::uint8_t Q = 16;
inline constexpr std::uint8_t Enter = 28;
inline constexpr std::uint8_t Ctrl = 29;
inline constexpr std::uint8_t A = 30;
inline constexpr std::uint8_t LeftShift = 42;
inline constexpr std::uint8_t Backslash = 43;
inline constexpr std::uint8_t Alt = 56;
inline constexpr std::uint8_t Space = 57;
inline constexpr std::uint8_t CapsLock = 58;
// F1 to F10 one after another.
inline constexpr std::uint8_t F1 = 59;
inline constexpr std::uint8_t F10 = 68;
// Scroll Lock, which is Break with Ctrl.
inline constexpr std::uint8_t ScrollLock = 70;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PgUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PgDn = 81;
inline constexpr std::uint8_t Ins = 82;
inline constexpr std::uint8_t Del = 83;
// Alt with the digit row, Alt-1 to Alt-=, one after another.
inline constexpr std::uint8_t AltDigit1 = 120;
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
}  // namespace Scan

// The character bytes of the keys that have one of their own.
namespace KeyChar {
inline constexpr std::uint8_t Backspace = 8;
inline constexpr std::uint8_t Tab = 9;
inline constexpr std::uint8_t Enter = 13;
inline constexpr std::uint8_t Esc = 27;
inline constexpr std::uint8_t Space = 32;
}  // namespace KeyChar

// Whole key strokes.
namespace Key {
inline constexpr KeyStroke Enter{KeyChar::Enter, Scan::Enter};
inline constexpr KeyStroke Esc{KeyChar::Esc, Scan::Esc};
inline constexpr KeyStroke Backspace{KeyChar::Backspace, Scan::Backspace};
inline constexpr KeyStroke Tab{KeyChar::Tab, Scan::Tab};
inline constexpr KeyStroke Up{0, Scan::Up};
inline constexpr KeyStroke Down{0, Scan::Down};
inline constexpr KeyStroke Left{0, Scan::Left};
inline constexpr KeyStroke Right{0, Scan::Right};
inline constexpr KeyStroke PgUp{0, Scan::PgUp};
inline constexpr KeyStroke PgDn{0, Scan::PgDn};
inline constexpr KeyStroke Home{0, Scan::Home};
inline constexpr KeyStroke End{0, Scan::End};
inline constexpr KeyStroke F1{0, Scan::F1};
}  // namespace Key
