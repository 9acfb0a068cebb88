#pragma once
// The PC's 16 text colours: their numbers (bit 0 blue, bit 1 green, bit 2
// red, bit 3 bright), the attribute byte made of them, and how its VGA card
// shows them.

#include <array>
#include <cstdint>

namespace Colour {
inline constexpr int Black = 0;
inline constexpr int Blue = 1;
inline constexpr int Green = 2;
inline constexpr int Cyan = 3;
inline constexpr int Red = 4;
inline constexpr int Magenta = 5;
inline constexpr int Brown = 6;
inline constexpr int LightGrey = 7;
inline constexpr int DarkGrey = 8;
inline constexpr int LightBlue = 9;
inline constexpr int LightGreen = 10;
inline constexpr int LightCyan = 11;
inline constexpr int LightRed = 12;
inline constexpr int LightMagenta = 13;
inline constexpr int Yellow = 14;
inline constexpr int White = 15;
}  // namespace Colour

// An attribute byte: bits 0-3 the foreground, 4-6 the background (the
// eight dark colours), 7 blink.
inline constexpr std::uint8_t ForegroundBits = 0x0F;
inline constexpr std::uint8_t BackgroundBits = 0x70;
inline constexpr std::uint8_t BlinkBit = 0x80;
inline constexpr int BackgroundShift = 4;
// The colour bits a background keeps: one of the eight dark colours.
inline constexpr int DarkColourBits = 0x07;

constexpr std::uint8_t AttributeOf(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & ForegroundBits) | ((background & DarkColourBits) << BackgroundShift));
}

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// As the VGA card shows them, by colour number.
inline constexpr std::array<Rgb, 16> PcPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
