#pragma once
// The uninstaller's screens as a person sees them, cell by cell, worked out
// from the layout of the title bar, the boxes and their shadows; compared
// against what the terminal shows.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "console/pc_colours.h"
#include "pty_terminal.h"

namespace e2e {

// A colour that is not compared.
inline constexpr int kAny = -1;

struct ExpectedCell {
  char32_t ch = U' ';  // 0: any character (a text that is the implementer's)
  int fg = Colour::LightGrey;  // or kAny
  int bg = Colour::Black;      // or kAny
};

class ExpectedScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ExpectedScreen();  // black, as the program leaves it

  void Fill(int fg, int bg);
  void Put(int column, int row, std::u32string_view text, int fg, int bg);
  void Repeat(int column, int row, char32_t ch, int count, int fg, int bg);
  void SetColours(int column, int row, int fg, int bg);
  ExpectedCell& At(int column, int row) { return cells_[row - 1][column - 1]; }

  // The cells of the 80 x 25 screen that the terminal shows (all of them,
  // or the top left part that fits) and that differ from this, one line
  // each, up to limit; empty when all match. A terminal larger than 80 x 25
  // must show blank black cells around the screen. A blank's foreground
  // shows nowhere and is not compared; a full block is a blank on its
  // foreground colour.
  std::string Differences(const PtyTerminal& terminal, int limit = 12) const;

 private:
  ExpectedCell cells_[kRows][kColumns];
};

// The green screen with the red title bar on row 25.
ExpectedScreen StartScreen();

// The start screen under the question box at (15, 10), with the highlight
// on item 1 (Yes) or 2 (No).
ExpectedScreen QuestionScreen(int highlighted);

// The progress and completion notices over the start screen.
void PutProgressNotice(ExpectedScreen* screen);
void PutCompletionNotice(ExpectedScreen* screen);

// The cell's colours as the pointer shows them: 127 minus the attribute.
void InvertCell(ExpectedScreen* screen, int column, int row);

// Double frame lines as single ones, as the DEC line-drawing set has them.
void SingleLines(ExpectedScreen* screen);

// The black screen with which the program ends.
ExpectedScreen EndScreen();

// Waits for the screen; on failure the message says how it differs.
::testing::AssertionResult ShowsScreen(PtyTerminal& terminal, const ExpectedScreen& expected,
                                       std::chrono::milliseconds limit = kWaitLimit);

}  // namespace e2e
