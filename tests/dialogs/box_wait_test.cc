/*
 * Checks that a notice shown with WaitForAnswer stays on the screen until a key comes at 3000, and
 * that it ends after reading one byte, giving 0 for Esc and 1 for the other keys tried.
 */
#include <ostream>

#include "dialogs/dialog_fixture.h"

namespace {

struct WaitCase {
  const char* name;
  KeyStroke key;
  int result;
  int leftWaiting;  // the byte still to read afterwards, or -1
};

// Failures and test lists name the case.
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

const WaitCase WaitCases[] = {
    {"Esc", Key::Esc, 0, -1},
    {"Enter", Key::Enter, 1, -1},
    {"Letter", Key::Char('n'), 1, -1},
    {"CtrlC", Key::Char('\x03'), 1, -1},
    {"Down", Key::Down, 1, 80},
    {"F1", Key::F1, 1, 59},
};

class WaitingNotice : public DialogTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingNotice, EndsOnOneKeyReadEscGivingZero) {
  const WaitCase& c = GetParam();
  ItemTable[1] = "QZ had been uninstalled.";
  device.Type(c.key, 3000);
  EXPECT_EQ(ShowBox("Complete :", 1, 20, 10, PlainBox, Colour::Red, WaitForAnswer, NoGrow), c.result);
  EXPECT_EQ(device.Now(), 3000);
  EXPECT_EQ(CharIn(device.Presented(), 20, 10), 201) << "shown while waiting";
  // Down arrives as two bytes, 0 and then 80. The notice takes the 0 as its answer, so the 80 is
  // left for the next ReadKey.
  if (c.leftWaiting >= 0) {
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), c.leftWaiting);
  }
  EXPECT_FALSE(device.Exhausted());
}

INSTANTIATE_TEST_SUITE_P(Keys, WaitingNotice, ::testing::ValuesIn(WaitCases),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
