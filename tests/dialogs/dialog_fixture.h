#pragma once
// Test support for the dialogs: a scripted console over a background that
// no box draws ("." on green), a fresh item table and the pointer at its
// starting place.

#include "support/scripted_console.h"
#include "dialogs/box.h"
#include "dialogs/pointer.h"

constexpr std::uint8_t BackgroundChar = '.';
constexpr std::uint8_t BackgroundAttr = AttributeOf(Colour::LightGreen, Colour::Green);

class DialogTest : public ScriptedConsole {
 protected:
  void SetUp() override {
    ScriptedConsole::SetUp();
    FillScreen(BackgroundChar, BackgroundAttr);
    for (int i = 1; i <= MaxItems; ++i) ItemTable[i] = "";
    PointerColumn = 1;
    PointerRow = 26;
    PointerButtons = 3;
    PointerClick = 0;
  }

  static bool Untouched(int column, int row) {
    return CharAt(column, row) == BackgroundChar && AttrAt(column, row) == BackgroundAttr;
  }
};
