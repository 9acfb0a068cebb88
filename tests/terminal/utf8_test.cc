/*
 * Checks AppendUtf8 against a table of code points on either side of each change in length, from
 * one byte to four, up to the highest code point.
 */
#include "terminal/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Utf8, EachCodePointTakesTheFewestBytesThatHoldIt) {
  struct Case {
    std::uint32_t codePoint;
    std::string bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x2554, "\xe2\x95\x94"},  // the frame's top left corner
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    // The bar already in the string shows that the bytes are added after what was there.
    std::string out = "|";
    AppendUtf8(out, c.codePoint);
    EXPECT_EQ(out, "|" + c.bytes) << std::hex << c.codePoint;
  }
}

}  // namespace
