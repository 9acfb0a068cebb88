#include "uninstall/program.h"

#include "console/console.h"
#include "dialogs/box.h"
#include "files/run_time_stop.h"
#include "uninstall/mov.h"
#include "uninstall/uninstall_run.h"

// Columns 1-30 the product, 31-60 what the program does, 61-76 the
// version, then a box-drawing tee and the short name.
const char TitleBar[TitleBarLength + 1] =
    " QUORVAL ZENTIKA UNINSTALL    "
    "Puts DOOM2.EXE back as it was "
    " version 2.00   "
    "\xC2"
    "QZ";

static_assert(sizeof(TitleBar) - 1 == TitleBarLength, "the title bar stops at column 79");

namespace {

constexpr int LastCellAttribute = SlotSize - 1;

// When standard output is the screen, the line lands there as DOS wrote
// it: at the cursor, in the colours already on the screen.
bool WriteStopLineOnScreen(const char* line, std::size_t length) {
  if (!StandardOutputOnScreen()) return false;
  WriteStandardOutput(reinterpret_cast<const std::uint8_t*>(line), static_cast<int>(length));
  FlushScreen();
  return true;
}

void DrawTitleScreen() {
  SetTextMode();
  SetForeground(15);
  SetBackground(2);
  ClearScreen();
  SetBackground(4);
  SetForeground(15);
  MoveCursor(1, 25);
  WriteText(TitleBar);
  // Writing column 80 of row 25 would scroll the screen; its colour is
  // stored directly instead, over the blank the clearing left there.
  ScreenMemory[LastCellAttribute] = 64;
}

}  // namespace

void PrepareConsole(ConsoleDevice* device) {
  SetConsoleDevice(device);
  SetRunTimeStopWriter(WriteStopLineOnScreen);
  // The line is already shown; nothing is drawn after it, so that it stays
  // under the screen it belongs to.
  SetRunTimeStopHook(RestoreConsoleDevice);
}

void RunProgram() {
  DrawTitleScreen();
  Mov(0, 3);
  const std::uint8_t answer = AskYesNo("Are you sure you want to uninstall QZ ?", 15, 10, 1);
  if (answer == 1) {
    Mov(3, 0);
    ItemTable[1] = "Uninstalling ...";
    Mov(0, 3);
    ShowBox("Please wait...", 1, 20, 10, PlainBox, 1, 0, 1);
    RunUninstall();
    Mov(3, 0);
    ItemTable[1] = "QZ had been uninstalled.";
    ShowBox("Complete :", 1, 20, 10, PlainBox, 4, 1, 1);
  }
  SetForeground(15);
  SetBackground(0);
  ClearScreen();
}
