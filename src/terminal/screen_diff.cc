/*
 * Compares a frame, two bytes per cell, with a copy of what was last shown, updating that copy
 * along the way.
 */
#include "terminal/screen_diff.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kBlank = ' ';

}  // namespace

int ScreenDiff::Take(const std::uint8_t* frame, int columns, int rows, ChangedRun* runs, int firstRow) {
  columns = std::clamp(columns, 0, ScreenColumns);
  firstRow = std::clamp(firstRow, 1, ScreenRows);
  const int lastRow = std::clamp(firstRow + rows - 1, 0, ScreenRows);
  int count = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    int start = 0;
    // The extra step past the edge counts as unchanged and so closes an open run: with columns 5
    // and cells 4 and 5 changed, step 6 stores 4 to 5.
    for (int column = 1; column <= columns + 1; ++column) {
      bool changed = false;
      if (column <= columns) {
        const std::size_t at = CellOffset(column, row);
        changed = !known_ || frame[at] != shown_[at] || frame[at + 1] != shown_[at + 1];
        shown_[at] = frame[at];
        shown_[at + 1] = frame[at + 1];
      }
      if (changed && start == 0) start = column;
      if (!changed && start != 0) {
        runs[count++] = ChangedRun{row, start, column - 1};
        start = 0;
      }
    }
  }
  // Set after the loops, or later cells would be compared with stale bytes.
  known_ = true;
  return count;
}

void ScreenDiff::Accept(const std::uint8_t* frame) {
  std::copy(frame, frame + SlotSize, shown_);
  known_ = true;
}

bool ClearedBlack(const std::uint8_t* frame) {
  for (int at = 0; at < SlotSize; at += 2) {
    // The foreground is ignored because a blank doesn't show it.
    if (frame[at] != kBlank || (frame[at + 1] & (BackgroundBits | BlinkBit)) != 0) return false;
  }
  return true;
}
