// The uninstaller inside GNU screen, itself in a pseudo-terminal read back
// through libvterm. While a window asks for mouse reports, screen holds back
// an Esc that ends a read of the terminal until the next byte comes, and
// then sends the two glued together. Under screen the program asks for no
// mouse reports, so one Esc cancels at once and leaves nothing behind for
// the shell.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

TEST(GnuScreen, OneEscCancelsAndLeavesNothingForTheShell) {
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
  // After the program, the shell reads what is left of the input: a held
  // Esc would be there.
  options.arguments = {"-U", "-c", settings.string(), "-S", "uq-e2e", "bash", "-c",
                       "\"$0\"; if read -r -s -t 1 -n 1 left; then echo LEFT-BEHIND; else echo NOTHING-LEFT; fi; "
                       "sleep 2",
                       ProgramPath()};
  options.workingDirectory = game.string();
  options.environment = {"SCREENDIR=" + sockets.string()};
  auto t = PtyTerminal::Launch(options, &error);
  ASSERT_TRUE(t) << error;

  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("Are you sure you want to uninstall QZ ?"); }))
      << Dump(*t);
  EXPECT_FALSE(t->PrivateModeOn(1000) || t->PrivateModeOn(1002) || t->PrivateModeOn(1003))
      << "screen passed a mouse mode on";
  t->SendKey(Key::Escape);
  ASSERT_TRUE(t->WaitFor([](const PtyTerminal& s) { return s.Find("NOTHING-LEFT") || s.Find("LEFT-BEHIND"); }))
      << Dump(*t);
  EXPECT_TRUE(t->Find("NOTHING-LEFT")) << Dump(*t);
  // The window closes with the shell's end, and screen with its window.
  ASSERT_TRUE(t->WaitForExit()) << Dump(*t);
  EXPECT_EQ(gamedir::Check(game, {}).outcome, Outcome::Untouched);
}

}  // namespace
}  // namespace e2e
