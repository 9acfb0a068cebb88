#include "dialogs/box.h"

#include <algorithm>

#include "console/console.h"
#include "console/keys.h"
#include "console/pc_colours.h"
#include "dialogs/pointer.h"

ItemList ItemTable;

namespace {

// Frame and shadow bytes of code page 437.
constexpr std::uint8_t TopLeft = 201;
constexpr std::uint8_t Horizontal = 205;
constexpr std::uint8_t TopRight = 187;
constexpr std::uint8_t Vertical = 186;
constexpr std::uint8_t BottomLeft = 200;
constexpr std::uint8_t BottomRight = 188;
constexpr std::uint8_t Block = 219;

// The growing animation's pause after each of its two boxes.
constexpr int GrowStepMs = 400;

// A menu row from the blank after the left border: the item padded to the
// text area, plain (black on grey) or highlighted (white on black).
void DrawMenuRow(int number, int x, int y, int width, bool highlighted) {
  SetForeground(highlighted ? Colour::White : Colour::Black);
  SetBackground(highlighted ? Colour::Black : Colour::LightGrey);
  MoveCursor(x + 1, y + number);
  WriteChar(' ');
  WriteText(ItemTable[number]);
  WriteText(RepeatChar(' ', width + 1 - ItemTable[number].Length()));
}

void ShowGrowing(int count, int x, int y, int colour, int width) {
  ItemText saved[MaxItems];
  for (int i = 1; i <= count; ++i) saved[i - 1] = ItemTable[i];

  ItemTable[1] = "    ";
  ShowBox(" ", 1, x + (width + 4 + 1) / 2 - 4, y + (count + 2 + 1) / 2 - 2, PlainBox, colour, NoWait, NoGrow);
  Delay(GrowStepMs);

  int half = (count + 1) / 2;
  for (int i = 1; i <= half; ++i) ItemTable[i] = RepeatChar(' ', (width + 1) / 2);
  ShowBox(" ", half, x + (width + 2) / 4, y + (count + 2) / 4, PlainBox, colour, NoWait, NoGrow);
  Delay(GrowStepMs);

  for (int i = 1; i <= count; ++i) ItemTable[i] = saved[i - 1];
}

void Draw(const Text& title, int count, int x, int y, int mode, int colour, int width) {
  bool plain = mode == PlainBox;
  SetForeground(Colour::White);
  SetBackground(Colour::LightGrey);
  if (plain) {
    SetBackground(colour);
    SetForeground(Colour::White);
  }

  MoveCursor(x, y);
  WriteChar(TopLeft);
  WriteText(RepeatChar(Horizontal, width + 2));
  WriteChar(TopRight);

  MoveCursor(x + (width - title.Length() + 1) / 2 + 1, y);
  WriteChar(' ');
  WriteText(title);
  WriteChar(' ');
  WriteLineEnd();

  for (int i = 1; i <= count; ++i) {
    MoveCursor(x, y + i);
    if (!plain) SetForeground(Colour::White);
    WriteChar(Vertical);
    if (!plain) SetForeground(Colour::Black);
    WriteChar(' ');
    WriteText(ItemTable[i]);
    WriteText(RepeatChar(' ', width + 1 - ItemTable[i].Length()));
    if (!plain) SetForeground(Colour::White);
    WriteChar(Vertical);
    SetForeground(Colour::Black);
    WriteChar(Block);
    WriteChar(Block);
    SetForeground(Colour::White);
  }

  SetBackground(Colour::LightGrey);
  if (plain) {
    SetBackground(colour);
    SetForeground(Colour::White);
  }
  MoveCursor(x, y + count + 1);
  WriteChar(BottomLeft);
  WriteText(RepeatChar(Horizontal, width + 2));
  WriteChar(BottomRight);
  SetForeground(Colour::Black);
  WriteChar(Block);
  WriteChar(Block);

  MoveCursor(x + 2, y + count + 2);
  WriteText(RepeatChar(Block, width + 4));
}

std::uint8_t WaitPlain() {
  // The box may have been drawn over the pointer's cell: show it again.
  InvertCell(PointerColumn, PointerRow);
  StartPointerPolling();
  for (;;) {
    PollPointer();
    if (PointerClick == LeftButton) return 1;
    if (PointerClick == RightButton) return 0;
    if (!KeyWaiting()) continue;
    return ReadKey() == KeyChar::Esc ? 0 : 1;
  }
}

// The item whose row the pointer's cell is on, from the blank after the
// left border to the blank before the right one; 0 for none.
int ItemUnderPointer(int count, int x, int y, int width) {
  const bool inside = x < PointerColumn && PointerColumn < x + width + 3 && y < PointerRow &&
                      PointerRow < y + count + 1;
  return inside ? PointerRow - y : 0;
}

// underPointer: the item under the pointer, 0 for none.
void MoveHighlight(int& current, int target, int x, int y, int width, int underPointer) {
  DrawMenuRow(current, x, y, width, false);
  DrawMenuRow(target, x, y, width, true);
  // A row drawn anew over the pointer's cell hides the pointer: show it
  // again. The pointer may rest on a row that was not drawn.
  const bool overPointer = underPointer == current || underPointer == target;
  current = target;
  if (overPointer) InvertCell(PointerColumn, PointerRow);
}

std::uint8_t RunMenu(int count, int x, int y, int width) {
  DrawMenuRow(1, x, y, width, true);
  int current = 1;
  // A menu is a question: what was typed or clicked before it shows (the
  // first key wait shows it) cannot be its answer, nor can a key still
  // repeating, nor a button still held.
  FlushKeyboard();
  StartPointerPolling();
  // The highlight follows the pointer only when the pointer comes onto an
  // item's row: a pointer at rest never takes back the choice of a key.
  int rowItem = ItemUnderPointer(count, x, y, width);
  for (;;) {
    PollPointer();
    const int underPointer = ItemUnderPointer(count, x, y, width);
    // A click answers where it was pressed, and only on an item's row.
    if (PointerClick == RightButton) return 0;
    if (PointerClick == LeftButton && underPointer != 0) {
      if (underPointer != current) MoveHighlight(current, underPointer, x, y, width, underPointer);
      return static_cast<std::uint8_t>(current);
    }
    const bool cameOnto = underPointer != 0 && underPointer != rowItem;
    rowItem = underPointer;
    if (cameOnto && underPointer != current) {
      MoveHighlight(current, underPointer, x, y, width, underPointer);
      continue;
    }

    if (!KeyWaiting()) continue;
    std::uint8_t key = ReadKey();
    if (key == 0) continue;

    int target = 0;
    switch (key) {
      case Scan::Up: target = current - 1; break;
      case Scan::Down: target = current + 1; break;
      case Scan::PgUp: target = 1; break;
      case Scan::PgDn: target = count; break;
      default: target = -1; break;
    }
    if (target == count + 1) target = 1;
    if (target == 0) target = count;
    if (target > 0) MoveHighlight(current, target, x, y, width, underPointer);

    if (key == KeyChar::Enter) return static_cast<std::uint8_t>(current);
    if (key == KeyChar::Esc) return 0;
  }
}

}  // namespace

Text RepeatChar(std::uint8_t ch, int count) {
  Text text;
  text.Append(ch);
  for (int i = 0; i < 7; ++i) text.Append(text);
  text.length = static_cast<std::uint8_t>(std::clamp(count, 0, text.Length()));
  return text;
}

std::uint8_t ShowBox(const Text& title, int count, int x, int y, int mode, int colour, int wait,
                     int grow) {
  int width = 0;
  for (int i = 1; i <= count; ++i) width = std::max(width, ItemTable[i].Length());
  if (width < title.Length()) width = title.Length() + 4;

  if (grow != NoGrow) ShowGrowing(count, x, y, colour, width);
  Draw(title, count, x, y, mode, colour, width);

  std::uint8_t result = 0;
  if (mode == MenuBox) {
    result = RunMenu(count, x, y, width);
  } else if (wait == WaitForAnswer) {
    result = WaitPlain();
  }
  ResetKeyboardStatus();
  FlushScreen();
  return result;
}

std::uint8_t AskYesNo(const Text& question, int x, int y, int grow) {
  ItemTable[1] = "Yes";
  ItemTable[2] = "No";
  do {
    ItemTable[1] = " " + ItemTable[1] + " ";
    ItemTable[2] = " " + ItemTable[2] + " ";
  } while (ItemTable[1].Length() <= question.Length());
  ItemTable[1] = "  " + ItemTable[1] + "  ";
  ItemTable[2] = "  " + ItemTable[2] + "  ";
  return ShowBox(question, 2, x, y, MenuBox, Colour::White, WaitForAnswer, grow);
}
