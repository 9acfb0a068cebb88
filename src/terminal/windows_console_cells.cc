/*
 * Converts the PC's character and attribute bytes into console cells, and its palette into
 * COLORREF values. Apply converts just the cells in the given runs; the others keep what earlier
 * calls left, so cells_ stays a whole screen while the returned rectangle bounds what changed.
 */
#include "terminal/windows_console_cells.h"

#include <algorithm>

#include "console/pc_colours.h"
#include "terminal/cp437.h"

namespace {

constexpr std::uint16_t kBlank = u' ';
// COLORREF's places.
constexpr int kGreenShift = 8;
constexpr int kBlueShift = 16;

}  // namespace

ConsoleCell ConsoleCellOf(std::uint8_t character, std::uint8_t attribute) {
  if (ShowsAsBlank(character)) {
    // Colour 4 gives attributes 0x44.
    const int colour = BlockColour(attribute);
    return ConsoleCell{kBlank, static_cast<std::uint16_t>(colour | (colour << BackgroundShift))};
  }
  return ConsoleCell{static_cast<std::uint16_t>(Cp437ToUnicode(character)),
                     static_cast<std::uint16_t>(attribute & (ForegroundBits | BackgroundBits))};
}

CellRectangle ConsoleCells::Apply(const std::uint8_t* frame, const ChangedRun* runs, int count) {
  // Inverted bounds: the first run replaces all four, and with no runs the rectangle stays Empty.
  CellRectangle changed{ScreenColumns, ScreenRows, -1, -1};
  for (int i = 0; i < count; ++i) {
    const ChangedRun& run = runs[i];
    for (int column = run.from; column <= run.to; ++column) {
      // Runs count from 1 with both ends included: columns 3 to 5 of row 2 fill cells_[1][2] to
      // cells_[1][4].
      const std::size_t at = CellOffset(column, run.row);
      cells_[run.row - 1][column - 1] = ConsoleCellOf(frame[at], frame[at + 1]);
    }
    changed.left = std::min(changed.left, run.from - 1);
    changed.right = std::max(changed.right, run.to - 1);
    changed.top = std::min(changed.top, run.row - 1);
    changed.bottom = std::max(changed.bottom, run.row - 1);
  }
  return changed;
}

std::array<std::uint32_t, 16> PcColourTable() {
  std::array<std::uint32_t, 16> table{};
  for (std::size_t colour = 0; colour < table.size(); ++colour) {
    const Rgb& rgb = PcPalette[colour];
    // Red 0xAA, green 0x55 and blue 0 make 0x000055AA.
    table[colour] = static_cast<std::uint32_t>(rgb.red) | (static_cast<std::uint32_t>(rgb.green) << kGreenShift) |
                    (static_cast<std::uint32_t>(rgb.blue) << kBlueShift);
  }
  return table;
}
