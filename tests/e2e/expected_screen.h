#pragma once
// The expected screens of screen_model.h compared against what the terminal
// emulator of the pseudo-terminal tests shows.

#include <gtest/gtest.h>

#include <chrono>

#include "pty_terminal.h"
#include "screen_model.h"

namespace e2e {

// The terminal's screen as the expected screens read it.
class TerminalScreen : public ShownScreen {
 public:
  explicit TerminalScreen(const PtyTerminal& terminal) : terminal_(terminal) {}
  int ShownColumns() const override { return terminal_.Columns(); }
  int ShownRows() const override { return terminal_.Rows(); }
  ShownCell ShownCellAt(int column, int row) const override;
  // A terminal of 16 to 24 rows shows the screen's bottom rows.
  int HiddenTopRows() const override;

 private:
  const PtyTerminal& terminal_;
};

// The cells that the terminal shows and that differ from expected (see
// ExpectedScreen::Differences).
std::string Differences(const ExpectedScreen& expected, const PtyTerminal& terminal, int limit = 12);

// Waits for the screen; on failure the message says how it differs.
::testing::AssertionResult ShowsScreen(PtyTerminal& terminal, const ExpectedScreen& expected,
                                       std::chrono::milliseconds limit = kWaitLimit);

}  // namespace e2e
