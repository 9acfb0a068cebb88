#pragma once
// The uninstaller's screens as a person sees them, cell by cell, worked out
// from the layout of the title bar, the boxes and their shadows; compared
// against what a screen shows, whichever way it is read back (a terminal
// emulator on POSIX, the console's buffer on Windows).

#include <string>
#include <string_view>

#include "console/pc_colours.h"

namespace e2e {

// A colour that is not compared.
inline constexpr int kAny = -1;

struct ExpectedCell {
  char32_t ch = U' ';          // 0: any character (a text that is the implementer's)
  int fg = Colour::LightGrey;  // or kAny
  int bg = Colour::Black;      // or kAny
};

// A cell as the screen under test shows it, colours as PC colour numbers.
struct ShownCell {
  char32_t ch = U' ';
  int fg = Colour::LightGrey;
  int bg = Colour::Black;
  bool blink = false;
};

// The screen under test: what a terminal or a console shows, 1-based,
// column first.
class ShownScreen {
 public:
  virtual ~ShownScreen() = default;
  virtual int ShownColumns() const = 0;
  virtual int ShownRows() const = 0;
  virtual ShownCell ShownCellAt(int column, int row) const = 0;
  // The 80 x 25 screen's top rows that it leaves out, showing the screen's
  // row r on its row r - HiddenTopRows().
  virtual int HiddenTopRows() const { return 0; }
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

  // The cells of the 80 x 25 screen that the screen shows (all of them,
  // or the part that fits, see ShownScreen) and that differ from this, one line
  // each, up to limit; empty when all match. A screen larger than 80 x 25
  // must show blank black cells around it. A blank's foreground shows
  // nowhere and is not compared; a full block is a blank on its foreground
  // colour.
  std::string Differences(const ShownScreen& screen, int limit = 12) const;

 private:
  ExpectedCell cells_[kRows][kColumns];
};

// A character as UTF-8, for messages.
std::string Utf8(char32_t c);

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

}  // namespace e2e
