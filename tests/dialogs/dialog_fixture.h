#pragma once
// Test support for the dialogs: a scripted console over a background that
// no box draws ("." on green), and a fresh item table.

#include "console/scripted_console.h"
#include "dialogs/box.h"

constexpr std::uint8_t BackgroundChar = '.';
constexpr std::uint8_t BackgroundAttr = 0x2A;

class DialogTest : public ScriptedConsole {
 protected:
  void SetUp() override {
    ScriptedConsole::SetUp();
    FillScreen(BackgroundChar, BackgroundAttr);
    for (int i = 1; i <= MaxItems; ++i) ItemTable[i] = "";
  }

  static bool Untouched(int column, int row) {
    return CharAt(column, row) == BackgroundChar && AttrAt(column, row) == BackgroundAttr;
  }
};
