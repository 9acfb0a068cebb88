// The uninstaller inside GNU screen, itself in a pseudo-terminal read back
// through libvterm. While a window asks for mouse reports, screen holds back
// an Esc that ends a read of the terminal until the next byte comes; a
// second Esc sends both on. The README tells screen users so, and this
// holds them to it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

TEST(GnuScreen, EscPressedTwiceCancelsAndChangesNothing) {
  ScratchDir tmp{ScratchDir::Enter::No};
  ASSERT_FALSE(tmp.Path().empty());
  const auto game = tmp.Path() / "game";
  std::string error;
  ASSERT_TRUE(gamedir::Make(game, {}, &error)) << error;
  // screen's sockets in a directory of the test's own, and none of the
  // user's settings.
  const auto sockets = tmp.Path() / "screens";
  ASSERT_EQ(mkdir(sockets.c_str(), 0700), 0);
  const auto settings = tmp.Path() / "screenrc";
  std::ofstream(settings) << "startup_message off\n";

  LaunchOptions options;
  options.program = UQ_SCREEN_PATH;
  options.arguments = {"-U", "-c", settings.string(), "-S", "uq-e2e", ProgramPath()};
  options.workingDirectory = game.string();
  options.environment = {"SCREENDIR=" + sockets.string()};
  auto t = PtyTerminal::Launch(options, &error);
  ASSERT_TRUE(t) << error;

  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("Are you sure you want to uninstall QZ ?"); }))
      << Dump(*t);
  t->SendKey(Key::Escape);
  t->SendKey(Key::Escape);
  // The window closes with the program's end, and screen with its window.
  ASSERT_TRUE(t->WaitForExit()) << Dump(*t);
  EXPECT_EQ(gamedir::Check(game, {}).outcome, Outcome::Untouched);
}

}  // namespace
}  // namespace e2e
