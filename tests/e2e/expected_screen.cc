/*
 * Adapts the terminal emulator's screen to the interface the expected screens are compared
 * through. The comparison doubles as the condition to wait for: a screen counts as shown once its
 * list of differences is empty.
 */
#include "expected_screen.h"

namespace e2e {

int TerminalScreen::HiddenTopRows() const {
  // With 24 rows one row is hidden, so the terminal's row 11 is the screen's row 12.
  const int rows = terminal_.Rows();
  return rows >= 16 && rows < ExpectedScreen::kRows ? ExpectedScreen::kRows - rows : 0;
}

ShownCell TerminalScreen::ShownCellAt(int column, int row) const {
  const Cell cell = terminal_.CellAt(column, row);
  return ShownCell{cell.ch, cell.fg, cell.bg, cell.blink};
}

std::string Differences(const ExpectedScreen& expected, const PtyTerminal& terminal, int limit) {
  return expected.Differences(TerminalScreen(terminal), limit);
}

::testing::AssertionResult ShowsScreen(PtyTerminal& terminal, const ExpectedScreen& expected,
                                       std::chrono::milliseconds limit) {
  if (terminal.WaitFor([&](const PtyTerminal& t) { return Differences(expected, t).empty(); }, limit)) {
    return ::testing::AssertionSuccess();
  }
  // Compared again, so the message describes the screen after the wait.
  return ::testing::AssertionFailure() << "the screen differs:\n"
                                       << Differences(expected, terminal) << Dump(terminal)
                                       << (terminal.Running() ? "" : "(the program has ended)\n");
}

}  // namespace e2e
