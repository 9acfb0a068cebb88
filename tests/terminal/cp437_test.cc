/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions. Fixed samples pin
 * single glyphs, a sweep over bytes 1 to 255 proves the round trip, and a last test covers code
 * points that must be refused.
 */
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Glyph {
  int byte;
  std::uint32_t codePoint;
};

TEST(Cp437, BytesShowTheirPcGlyphs) {
  const Glyph glyphs[] = {
      {0, 0x0020},   {1, 0x263A},   {7, 0x2022},   {13, 0x266A},  {27, 0x2190},  {31, 0x25BC},
      {32, 0x0020},  {65, 0x0041},  {126, 0x007E}, {127, 0x2302}, {128, 0x00C7}, {158, 0x20A7},
      {176, 0x2591}, {186, 0x2551}, {187, 0x2557}, {188, 0x255D}, {194, 0x252C}, {200, 0x255A},
      {201, 0x2554}, {205, 0x2550}, {219, 0x2588}, {225, 0x00DF}, {254, 0x25A0}, {255, 0x00A0},
  };
  for (const Glyph& glyph : glyphs) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(glyph.byte)), glyph.codePoint) << "byte " << glyph.byte;
  }
}

TEST(Cp437, EveryByteButZeroHasAGlyphOfItsOwnThatMapsBack) {
  std::set<std::uint32_t> seen;
  // Byte 0 is left out because it shows a blank, 0x0020, just as byte 32 does, so it could not map
  // back to itself.
  for (int byte = 1; byte < 256; ++byte) {
    std::uint32_t codePoint = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_GE(codePoint, 0x20u) << "byte " << byte << " would reach the terminal as a control";
    EXPECT_NE(codePoint, 0x7Fu);
    EXPECT_TRUE(seen.insert(codePoint).second) << "byte " << byte << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(codePoint), byte);
  }
}

TEST(Cp437, CodePointsWithoutAGlyphHaveNoByte) {
  // Control codes are no glyphs: byte 7 shows 0x2022, so code point 0x07 must give -1 and not 7.
  for (std::uint32_t codePoint : {0x00u, 0x07u, 0x1Bu, 0x7Fu, 0x80u, 0x20ACu, 0x4E00u, 0x1F600u}) {
    EXPECT_EQ(UnicodeToCp437(codePoint), -1) << std::hex << codePoint;
  }
}

}  // namespace
