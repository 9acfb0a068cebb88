/*
 * RepeatChar clamps its count to 0 through 128, and an ItemTable entry cuts a longer string, here
 * 104 characters, to its first 80.
 */
#include "dialogs/box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RepeatChar, GivesCountCopiesUpTo128) {
  // Pairs of count asked for and length expected.
  const int counts[][2] = {{0, 0}, {1, 1}, {7, 7}, {100, 100}, {128, 128}, {129, 128}, {200, 128}, {-5, 0}};
  for (const auto& c : counts) {
    Text text = RepeatChar('=', c[0]);
    EXPECT_EQ(text.View(), std::string(c[1], '=')) << "count " << c[0];
  }
  EXPECT_EQ(RepeatChar(205, 3).View(), "\xCD\xCD\xCD");
}

TEST(ItemTable, EntryKeepsTheFirst80Characters) {
  ItemTable[22] = std::string(100, 'x').append("tail").c_str();
  EXPECT_EQ(ItemTable[22].View(), std::string(80, 'x'));
}

}  // namespace
