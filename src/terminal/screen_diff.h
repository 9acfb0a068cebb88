#pragma once
// What the terminal and the Windows console devices share about showing
// the PC's screen: which cells changed since the frame last shown, how a
// full block shows, and whether a frame is the cleared black screen of the
// program's normal end.
//
// The diff works over the part of the screen the device shows (its left
// columns, of all rows or of some rows at the bottom) and reports, row by
// row, the runs of cells that differ from what was shown, then takes the
// frame as shown. While nothing is
// known to be shown (at the start, and after Forget) every cell counts as
// changed.

#include <cstdint>

#include "console/pc_colours.h"
#include "console/screen_layout.h"
#include "terminal/cp437.h"

// Columns from..to (1-based, inclusive) of one row, all changed.
struct ChangedRun {
  int row;
  int from;
  int to;
};

class ScreenDiff {
 public:
  // The most runs one frame can have: every other cell changed.
  static constexpr int kMaxRuns = ScreenRows * ((ScreenColumns + 1) / 2);

  // What is shown is unknown: the next Take reports every cell.
  void Forget() { known_ = false; }
  bool Known() const { return known_; }

  // The runs of frame (SlotSize bytes) over its columns 1 to columns of
  // the rows firstRow onwards, rows of them, that differ from what is
  // shown, top row first and left to right (rows numbered as in the frame);
  // runs has room for kMaxRuns. Those cells are then taken as shown.
  int Take(const std::uint8_t* frame, int columns, int rows, ChangedRun* runs, int firstRow = 1);

  // Takes all of frame as shown, as when the device has drawn it at once
  // in some other way (a clearing of the whole screen).
  void Accept(const std::uint8_t* frame);

  // The frame as last shown (meaningful while Known).
  const std::uint8_t* Shown() const { return shown_; }

 private:
  std::uint8_t shown_[SlotSize] = {};
  bool known_ = false;
};

// A full block (219) is shown as a blank on a background of the block's
// own colour, so that no font's gaps show through a shadow: that colour,
// 0-15, is the cell's foreground.
constexpr bool ShowsAsBlank(std::uint8_t character) { return character == Cp437FullBlock; }
constexpr int BlockColour(std::uint8_t attribute) { return attribute & ForegroundBits; }

// Blanks on black everywhere (foregrounds as they may be), as the program's
// normal end leaves the screen.
bool ClearedBlack(const std::uint8_t* frame);
