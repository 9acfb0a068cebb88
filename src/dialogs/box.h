#pragma once
// Framed boxes with a drop shadow, the notices and the highlight-bar menu
// built on them, and the Yes/No question.
//
// Every box is drawn through the console at the cursor in the current
// attribute, and the screen is flushed at the end of every ShowBox call.

#include <cstdint>

#include "console/text.h"

constexpr int MaxItems = 22;

// The item texts ShowBox shows, numbered 1 to MaxItems. Callers fill entries
// 1 to count before a ShowBox call; ShowBox leaves them as it found them and
// touches no entry above count.
struct ItemList {
  ItemText entries[MaxItems];
  ItemText& operator[](int number) { return entries[number - 1]; }
};
extern ItemList ItemTable;

// count copies of ch, at most 128 (0 or less gives the empty text).
Text RepeatChar(std::uint8_t ch, int count);

// ShowBox modes.
constexpr int PlainBox = 0;
constexpr int MenuBox = 1;

// ShowBox's wait: whether a PlainBox waits for a key or a button.
constexpr int NoWait = 0;
constexpr int WaitForAnswer = 1;

// ShowBox's and AskYesNo's grow: whether the growing animation comes first.
constexpr int NoGrow = 0;
constexpr int Grow = 1;

// Draws a box of count items (1 to MaxItems) with its frame's top left
// corner at (x, y), its text area as wide as the longest item, or 4 wider
// than the title when the title is longer. A PlainBox shows white on the
// colour's background (low three bits); a MenuBox white and black on light
// grey. grow non-zero (Grow) first shows the growing animation: a small box
// and a half-size box, 400 ms apart, in the colour.
//
// Result: a PlainBox with wait = WaitForAnswer waits for a key or a click
// anywhere: 0 for Esc or the right button, else 1. Any other wait returns 0
// at once. A MenuBox returns the item chosen with Enter, or clicked with
// the left button on its row (a left click elsewhere does nothing), or 0
// for Esc or the right button anywhere. Its highlight follows the pointer
// when the pointer comes onto an item's row; a pointer at rest leaves the
// choice of the keys alone. Every call ends with the keyboard status reset.
//
// Both waits count a button only if it is pressed while they wait, at the
// place it was pressed (pointer.h: PointerClick). A MenuBox also drops the
// keys typed before it showed and the repeats of a key held down through
// its start (console.h: FlushKeyboard); a waiting PlainBox keeps them.
//
// The box must fit: x + W + 5 <= 80, y + count + 2 <= 25, and the bottom
// shadow must not end in the screen's last cell, which would scroll.
std::uint8_t ShowBox(const Text& title, int count, int x, int y, int mode, int colour,
                     int wait, int grow);

// AskYesNo's answers.
constexpr std::uint8_t AnswerCancelled = 0;
constexpr std::uint8_t AnswerYes = 1;
constexpr std::uint8_t AnswerNo = 2;

// A menu of a padded "Yes" and "No" under the question (at most 79
// characters) at (x, y), in items 1 and 2: AnswerYes, AnswerNo or
// AnswerCancelled.
std::uint8_t AskYesNo(const Text& question, int x, int y, int grow);
