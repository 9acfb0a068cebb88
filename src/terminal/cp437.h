#pragma once
// Code page 437, the PC's character set, as Unicode: every one of the 256
// bytes has its glyph, the control range 1-31 and 127 included (byte 0 shows
// as a blank, as on the PC's screen).

#include <cstdint>

// The full block, which the devices draw as a blank on its foreground
// colour so that the shadows show without seams.
inline constexpr std::uint8_t Cp437FullBlock = 219;

std::uint32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte whose glyph is the code point, or -1 when it has none.
int UnicodeToCp437(std::uint32_t codePoint);

// A byte's glyph for a terminal that takes no UTF-8: an ASCII character, or
// (special) one of the DEC line-drawing set, which a terminal shows after
// ESC ( 0 for the bytes 0x5F-0x7E. Double lines become single ones; a glyph
// with neither form shows as '?'. Byte 0, 219 (a full block, for which
// ASCII has nothing) and 255 show as blanks.
struct LineDrawingGlyph {
  char character;
  bool special;
};
LineDrawingGlyph Cp437ToLineDrawing(std::uint8_t byte);
