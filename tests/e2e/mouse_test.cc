// The uninstaller driven by the mouse through the terminal's mouse reports:
// libvterm encodes each move and button for the tracking mode the program
// asked for, as a terminal emulator does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_screen.h"
#include "session.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// The question is up and the terminal reports every mouse move.
::testing::AssertionResult WaitsAtQuestionWithMouse(PtyTerminal& t) {
  const ::testing::AssertionResult question = WaitsAtQuestion(t);
  if (!question) return question;
  if (!t.WaitFor([](const PtyTerminal& s) { return s.Mouse() == MouseTracking::Move; })) {
    return ::testing::AssertionFailure() << "mouse reporting of every move is not on";
  }
  return ::testing::AssertionSuccess();
}

// The program ends as No or Esc end it: status 0 on the black screen, the
// terminal given back, no file touched.
::testing::AssertionResult EndsAsNoDoes(Session& s) {
  PtyTerminal& t = *s.terminal;
  if (!t.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << Dump(t);
  if (t.Status().ShellStatus() != 0) return ::testing::AssertionFailure() << "status " << t.Status().ShellStatus();
  for (const auto& holds : {ShowsScreen(t, EndScreen(), std::chrono::milliseconds(0)), TerminalGivenBack(t),
                            FilesAre(s, Outcome::Untouched)}) {
    if (!holds) return holds;
  }
  return ::testing::AssertionSuccess();
}

std::string Sgr(int code, const char* at, char final = 'M') { return "\x1b[<" + std::to_string(code) + ";" + at + final; }

TEST(Mouse, AFastDragFromNoToYesAnswersNo) {
  // The press on "No" (39, 12) and the motion onto "Yes" (38, 11) after it
  // come in one read, or the press alone first.
  struct Case {
    const char* what;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"press and motion in one write, pointer new to No",
       {Sgr(0, "39;12") + Sgr(32, "39;11") + Sgr(32, "38;11") + Sgr(0, "38;11", 'm')}},
      {"pointer on No first", {Sgr(35, "39;12"), Sgr(0, "39;12") + Sgr(32, "38;11") + Sgr(0, "38;11", 'm')}},
      {"press, then the drag and release", {Sgr(35, "39;12"), Sgr(0, "39;12"), Sgr(32, "38;11") + Sgr(0, "38;11", 'm')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = StartSession();
    ASSERT_TRUE(s);
    PtyTerminal& t = *s->terminal;
    ASSERT_TRUE(WaitsAtQuestionWithMouse(t));
    for (const std::string& bytes : c.writes) t.SendBytes(bytes);
    EXPECT_TRUE(EndsAsNoDoes(*s));
  }
}

}  // namespace
}  // namespace e2e
