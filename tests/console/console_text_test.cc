/*
 * Checks that the fixed-capacity texts cut what does not fit instead of overflowing, and that they
 * hold and compare raw bytes, zero included.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FixedText, AssigningALongerTextKeepsItsFirstCharacters) {
  const std::string long300(300, 'a');
  Text general = long300.c_str();
  EXPECT_EQ(general.Length(), 255);
  ItemText item = general;
  EXPECT_EQ(item.View(), std::string(80, 'a'));
  item = "short";
  EXPECT_EQ(item.View(), "short") << "a shorter text replaces the whole";
  FixedText<3> tiny;
  tiny = item;
  EXPECT_EQ(tiny.View(), "sho");
}

TEST(FixedText, ConcatenationCutsAt255AndAgainOnAssignment) {
  ItemText item(std::string(79, 'x').c_str());
  // The sum is 1 + 79 + 1 = 81 characters, more than an ItemText's 80, so assigning it back drops
  // the closing space and keeps the leading one.
  Text joined = " " + item + " ";
  EXPECT_EQ(joined.Length(), 81);
  item = joined;
  EXPECT_EQ(item.View(), " " + std::string(79, 'x'));
  Text big(std::string(250, 'y').c_str());
  EXPECT_EQ((big + big).Length(), 255);
}

TEST(FixedText, HoldsAnyByteAndComparesByContent) {
  const std::uint8_t bytes[] = {0, 205, 'Q'};
  Text text(bytes, 3);
  EXPECT_EQ(text.Length(), 3);
  EXPECT_EQ(text[1], 205);
  EXPECT_EQ(text, Text(bytes, 3));
  EXPECT_NE(text, "Q");
  EXPECT_EQ(ItemText("Yes"), Text("Yes"));
}

}  // namespace
