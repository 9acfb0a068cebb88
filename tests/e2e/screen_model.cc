/*
 * Builds the screens the program should show as a grid of cells and compares them with what a
 * terminal or console really shows. A screen starts from one fill; boxes, texts and bars are then
 * painted over it, the later covering the earlier, so the order of calls matters. Differences does
 * the comparing and applies the wildcards: character 0 stands for any character and kAny for any
 * colour. Full blocks stay blocks in the grid and become coloured blanks only there.
 */
#include "screen_model.h"

#include <algorithm>
#include <sstream>

#include "terminal/utf8.h"

namespace e2e {

std::string Utf8(char32_t c) {
  std::string text;
  AppendUtf8(text, c);
  return text;
}

namespace {

// Frame, shadow and title-bar glyphs: code page 437's 201 205 187 186 200
// 188 219 and 194.
constexpr char32_t kTopLeft = U'╔';
constexpr char32_t kHorizontal = U'═';
constexpr char32_t kTopRight = U'╗';
constexpr char32_t kVertical = U'║';
constexpr char32_t kBottomLeft = U'╚';
constexpr char32_t kBottomRight = U'╝';
constexpr char32_t kBlock = U'█';
constexpr char32_t kTee = U'┬';

// A framed box as the dialog kit draws it: frame and title in fg on bg,
// item rows in itemFg on itemBg, the black shadow two columns to the right
// and one row below on the box's background. width is the text area W.
struct Box {
  // Column and row of the frame's top left corner, 1-based.
  int x;
  int y;
  int width;
  std::u32string title;
  std::u32string items[2];
  // How many of the items are drawn, at most 2; it also sets the box's height.
  int count;
  int fg;
  int bg;
  int itemFg;
};

// For x 15, y 10, width 45 and two items, the frame spans columns 15 to 63 and rows 10 to 13. The
// shadow fills columns 64 and 65 from row 11 down, and row 14 from column 17 to 65.
void PutBox(ExpectedScreen* s, const Box& b) {
  const int right = b.x + b.width + 3;
  s->Put(b.x, b.y, std::u32string(1, kTopLeft), b.fg, b.bg);
  s->Repeat(b.x + 1, b.y, kHorizontal, b.width + 2, b.fg, b.bg);
  s->Put(right, b.y, std::u32string(1, kTopRight), b.fg, b.bg);
  const int titleLength = static_cast<int>(b.title.size());
  // Centres the title with its two blanks; an odd cell left over goes to the left. The
  // 39-character question in width 45 gives 15 + 7 / 2 + 1 = 19, with three frame glyphs on either
  // side.
  const int titleColumn = b.x + (b.width - titleLength + 1) / 2 + 1;
  s->Put(titleColumn, b.y, U" " + b.title + U" ", b.fg, b.bg);
  for (int i = 0; i < b.count; ++i) {
    const int row = b.y + 1 + i;
    const std::u32string& item = b.items[i];
    s->Put(b.x, row, std::u32string(1, kVertical), b.fg, b.bg);
    // One blank, the item and its padding fill the width + 2 cells between the sides. An item may
    // have at most width + 1 characters, or the unsigned subtraction wraps.
    s->Put(b.x + 1, row, U" " + item + std::u32string(static_cast<std::size_t>(b.width + 1) - item.size(), U' '),
           b.itemFg, b.bg);
    s->Put(right, row, std::u32string(1, kVertical), b.fg, b.bg);
    s->Repeat(right + 1, row, kBlock, 2, Colour::Black, b.bg);
  }
  const int bottom = b.y + b.count + 1;
  s->Put(b.x, bottom, std::u32string(1, kBottomLeft), b.fg, b.bg);
  s->Repeat(b.x + 1, bottom, kHorizontal, b.width + 2, b.fg, b.bg);
  s->Put(right, bottom, std::u32string(1, kBottomRight), b.fg, b.bg);
  s->Repeat(right + 1, bottom, kBlock, 2, Colour::Black, b.bg);
  s->Repeat(b.x + 2, bottom + 1, kBlock, b.width + 4, Colour::Black, b.bg);
}

std::u32string Padded(std::u32string_view word) {
  // Widened a blank on each side at a time until longer than the
  // 39-character question, then two more blanks on each side.
  std::u32string item(word);
  // "Yes" grows from 3 to 41 characters and "No" from 2 to 40; the last two blanks on each side
  // make them 45 and 44.
  do {
    item = U" " + item + U" ";
  } while (item.size() <= 39);
  return U"  " + item + U"  ";
}

}  // namespace

ExpectedScreen::ExpectedScreen() { Fill(Colour::LightGrey, Colour::Black); }

void ExpectedScreen::Fill(int fg, int bg) {
  for (auto& row : cells_) std::fill(std::begin(row), std::end(row), ExpectedCell{U' ', fg, bg});
}

// Columns outside the screen are skipped but still counted, so a text running over the edge is
// clipped, not wrapped. The row is not checked here and must lie on the screen.
void ExpectedScreen::Put(int column, int row, std::u32string_view text, int fg, int bg) {
  for (char32_t c : text) {
    if (column >= 1 && column <= kColumns) At(column, row) = ExpectedCell{c, fg, bg};
    ++column;
  }
}

void ExpectedScreen::Repeat(int column, int row, char32_t ch, int count, int fg, int bg) {
  // count must not be negative, since the cast would make it huge.
  Put(column, row, std::u32string(static_cast<std::size_t>(count), ch), fg, bg);
}

void ExpectedScreen::SetColours(int column, int row, int fg, int bg) {
  At(column, row).fg = fg;
  At(column, row).bg = bg;
}

// Returns an empty string when the screens match. Only the first limit differences are written
// out, but all are counted for the closing line.
std::string ExpectedScreen::Differences(const ShownScreen& t, int limit) const {
  std::ostringstream out;
  int found = 0;
  auto report = [&](int c, int r, const ExpectedCell& want, const ShownCell& got) {
    if (found++ >= limit) return;
    out << "(" << c << "," << r << "): want '" << (want.ch == 0 ? std::string("any") : Utf8(want.ch)) << "' " << want.fg
        << " on " << want.bg << ", shows '" << Utf8(got.ch) << "' " << got.fg << " on " << got.bg
        << (got.blink ? " blinking" : "") << "\n";
  };
  // When the top rows are out of view, shown row 1 is compared with grid row 1 + hidden. Reports
  // name the grid's row, and grid rows not shown are not checked.
  const int hidden = t.HiddenTopRows();
  for (int shownRow = 1; shownRow <= t.ShownRows(); ++shownRow) {
    const int r = shownRow + hidden;
    for (int c = 1; c <= t.ShownColumns(); ++c) {
      const ShownCell got = t.ShownCellAt(c, shownRow);
      const bool inside = c <= kColumns && r <= kRows;
      // A view larger than the grid must be blank on black beyond it.
      ExpectedCell want = inside ? cells_[r - 1][c - 1] : ExpectedCell{U' ', Colour::LightGrey, Colour::Black};
      // A full block shows as a blank on its colour, without seams.
      if (want.ch == kBlock) want = ExpectedCell{U' ', kAny, want.fg};
      // A blank shows no foreground, so only its background counts. Blinking is a difference in
      // any cell.
      const bool blank = want.ch == U' ';
      const bool same = (want.ch == 0 || want.ch == got.ch) && (blank || want.fg == kAny || want.fg == got.fg) &&
                        (want.bg == kAny || want.bg == got.bg) && !got.blink;
      if (!same) report(c, r, want, got);
    }
  }
  if (found > limit) out << "... and " << found - limit << " more\n";
  return out.str();
}

// The pieces of row 25 meet without a gap: columns 1 to 30, 31 to 60, 61 to 76, 77 to 79, and 80.
ExpectedScreen StartScreen() {
  ExpectedScreen s;
  s.Fill(Colour::White, Colour::Green);
  s.Put(1, 25, U" QUORVAL ZENTIKA UNINSTALL    ", Colour::White, Colour::Red);
  // Character 0 leaves the text unchecked, while its colours still are.
  s.Repeat(31, 25, 0, 30, Colour::White, Colour::Red);  // the maker's notice, the program's own text
  s.Put(61, 25, U" version 2.00   ", Colour::White, Colour::Red);
  s.Put(77, 25, std::u32string(1, kTee) + U"QZ", Colour::White, Colour::Red);
  // Column 80 gets its red from a store into screen memory alone and keeps
  // the blank of the clearing.
  s.Put(80, 25, U" ", Colour::Black, Colour::Red);
  return s;
}

// highlighted is 1 for Yes (row 11) or 2 for No (row 12).
ExpectedScreen QuestionScreen(int highlighted) {
  ExpectedScreen s = StartScreen();
  const std::u32string yes = Padded(U"Yes");
  const std::u32string no = Padded(U"No");
  PutBox(&s, Box{15, 10, 45, U"Are you sure you want to uninstall QZ ?", {yes, no}, 2,
                 Colour::White, Colour::LightGrey, Colour::Black});
  const int row = 10 + highlighted;
  const std::u32string& item = highlighted == 1 ? yes : no;
  // Painted after the box to replace the item's colours. The blank and 46 cells cover columns 16
  // to 62, just inside the sides at 15 and 63.
  s.Put(16, row, U" " + item + std::u32string(46 - item.size(), U' '), Colour::White, Colour::Black);
  return s;
}

// Paints over the screen it is given, so whatever lies outside the box and its shadow stays.
void PutProgressNotice(ExpectedScreen* s) {
  PutBox(s, Box{20, 10, 16, U"Please wait...", {U"Uninstalling ...", U""}, 1,
                Colour::White, Colour::Blue, Colour::White});
}

// Starts at the same corner as the progress notice and is wider, so painted over it, it hides it
// whole, shadow included.
void PutCompletionNotice(ExpectedScreen* s) {
  PutBox(s, Box{20, 10, 24, U"Complete :", {U"QZ had been uninstalled.", U""}, 1,
                Colour::White, Colour::Red, Colour::White});
}

// Works on the colours as one attribute, background times 16 plus foreground. 15 on 2 is 47, and
// 127 - 47 = 80 gives 0 on 5. The background must be 0 to 7; a second call restores the cell.
void InvertCell(ExpectedScreen* s, int column, int row) {
  ExpectedCell& cell = s->At(column, row);
  const int attribute = 127 - (cell.bg << 4 | cell.fg);
  cell.fg = attribute & 15;
  cell.bg = (attribute >> 4) & 7;
}

// Changes only frame glyphs already on the screen, so it belongs after the boxes are painted.
// Colours, blocks and the tee stay.
void SingleLines(ExpectedScreen* s) {
  const std::pair<char32_t, char32_t> singles[] = {{kTopLeft, U'┌'},  {kHorizontal, U'─'}, {kTopRight, U'┐'},
                                                   {kVertical, U'│'}, {kBottomLeft, U'└'}, {kBottomRight, U'┘'}};
  for (int r = 1; r <= ExpectedScreen::kRows; ++r) {
    for (int c = 1; c <= ExpectedScreen::kColumns; ++c) {
      for (const auto& [doubled, single] : singles) {
        if (s->At(c, r).ch == doubled) s->At(c, r).ch = single;
      }
    }
  }
}

// All blanks, so Differences checks only the black background here.
ExpectedScreen EndScreen() {
  ExpectedScreen s;
  s.Fill(Colour::White, Colour::Black);
  return s;
}

}  // namespace e2e
