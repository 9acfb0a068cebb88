#pragma once
// A screen slot drawn as an SVG picture: the 80 x 25 cells in the PC's
// 16 text colours, with the frame and shadow glyphs drawn as lines and
// blocks so that boxes join up whatever font the viewer has.

#include <cstdint>
#include <string>

// slot: 4000 bytes, the character then the attribute of each cell, row by
// row (attribute bits 0-3 foreground, 4-6 background, 7 blink).
std::string ScreenToSvg(const std::uint8_t* slot, const std::string& title);
