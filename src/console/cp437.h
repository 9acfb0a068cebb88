#pragma once
// Code page 437, the PC's character set, as Unicode: every one of the 256
// bytes has its glyph, the control range 1-31 and 127 included (byte 0 shows
// as a blank, as on the PC's screen).

#include <cstdint>

std::uint32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte whose glyph is the code point, or -1 when it has none.
int UnicodeToCp437(std::uint32_t codePoint);
