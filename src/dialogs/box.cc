#include "dialogs/box.h"

#include <algorithm>

#include "console/console.h"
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

constexpr std::uint8_t Esc = 27;
constexpr std::uint8_t Enter = 13;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PgUp = 73;
constexpr std::uint8_t PgDn = 81;

// A menu row from the blank after the left border: the item padded to the
// text area, plain (black on grey) or highlighted (white on black).
void DrawMenuRow(int number, int x, int y, int width, bool highlighted) {
  SetForeground(highlighted ? 15 : 0);
  SetBackground(highlighted ? 0 : 7);
  MoveCursor(x + 1, y + number);
  WriteChar(' ');
  WriteText(ItemTable[number]);
  WriteText(RepeatChar(' ', width + 1 - ItemTable[number].Length()));
}

void Grow(int count, int x, int y, int colour, int width) {
  ItemText saved[MaxItems];
  for (int i = 1; i <= count; ++i) saved[i - 1] = ItemTable[i];

  ItemTable[1] = "    ";
  ShowBox(" ", 1, x + (width + 4 + 1) / 2 - 4, y + (count + 2 + 1) / 2 - 2, PlainBox, colour, 0, 0);
  Delay(400);

  int half = (count + 1) / 2;
  for (int i = 1; i <= half; ++i) ItemTable[i] = RepeatChar(' ', (width + 1) / 2);
  ShowBox(" ", half, x + (width + 2) / 4, y + (count + 2) / 4, PlainBox, colour, 0, 0);
  Delay(400);

  for (int i = 1; i <= count; ++i) ItemTable[i] = saved[i - 1];
}

void Draw(const Text& title, int count, int x, int y, int mode, int colour, int width) {
  bool plain = mode == PlainBox;
  SetForeground(15);
  SetBackground(7);
  if (plain) {
    SetBackground(colour);
    SetForeground(15);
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
    if (!plain) SetForeground(15);
    WriteChar(Vertical);
    if (!plain) SetForeground(0);
    WriteChar(' ');
    WriteText(ItemTable[i]);
    WriteText(RepeatChar(' ', width + 1 - ItemTable[i].Length()));
    if (!plain) SetForeground(15);
    WriteChar(Vertical);
    SetForeground(0);
    WriteChar(Block);
    WriteChar(Block);
    SetForeground(15);
  }

  SetBackground(7);
  if (plain) {
    SetBackground(colour);
    SetForeground(15);
  }
  MoveCursor(x, y + count + 1);
  WriteChar(BottomLeft);
  WriteText(RepeatChar(Horizontal, width + 2));
  WriteChar(BottomRight);
  SetForeground(0);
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
    if (PointerButtons == 1) return 1;
    if (PointerButtons == 2) return 0;
    if (!KeyWaiting()) continue;
    return ReadKey() == Esc ? 0 : 1;
  }
}

std::uint8_t RunMenu(int count, int x, int y, int width) {
  DrawMenuRow(1, x, y, width, true);
  int current = 1;
  // A menu is a question: what was typed or clicked before it shows (the
  // first key wait shows it) cannot be its answer. A button still held can.
  FlushKeyboard();
  StartPointerPolling();
  for (;;) {
    PollPointer();
    if (PointerButtons == 1) return static_cast<std::uint8_t>(current);
    if (PointerButtons == 2) return 0;
    // On an item row, from the blank after the left border to the blank
    // before the right one.
    const bool inside = x < PointerColumn && PointerColumn < x + width + 3 && y < PointerRow &&
                        PointerRow < y + count + 1;
    if (inside && PointerRow - y != current) {
      DrawMenuRow(current, x, y, width, false);
      current = PointerRow - y;
      DrawMenuRow(current, x, y, width, true);
      // The bar was drawn over the pointer's cell.
      InvertCell(PointerColumn, PointerRow);
      continue;
    }

    if (!KeyWaiting()) continue;
    std::uint8_t key = ReadKey();
    if (key == 0) continue;

    int target = 0;
    switch (key) {
      case Up: target = current - 1; break;
      case Down: target = current + 1; break;
      case PgUp: target = 1; break;
      case PgDn: target = count; break;
      default: target = -1; break;
    }
    if (target == count + 1) target = 1;
    if (target == 0) target = count;
    if (target > 0) {
      DrawMenuRow(current, x, y, width, false);
      DrawMenuRow(target, x, y, width, true);
      current = target;
      if (inside) InvertCell(PointerColumn, PointerRow);
    }

    if (key == Enter) return static_cast<std::uint8_t>(current);
    if (key == Esc) return 0;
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

  if (grow != 0) Grow(count, x, y, colour, width);
  Draw(title, count, x, y, mode, colour, width);

  std::uint8_t result = 0;
  if (mode == MenuBox) {
    result = RunMenu(count, x, y, width);
  } else if (wait == 1) {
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
  return ShowBox(question, 2, x, y, MenuBox, 15, 1, grow);
}
