#include "uninstall/program.h"

#include "console/console.h"
#include "console/pc_colours.h"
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

// The visible screen, and the slot that keeps the title screen while the
// dialogs come and go over it.
constexpr std::uint8_t VisibleSlot = 0;
constexpr std::uint8_t TitleScreenSlot = 3;

constexpr int QuestionColumn = 15;
constexpr int QuestionRow = 10;
constexpr int NoticeColumn = 20;
constexpr int NoticeRow = 10;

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
  SetForeground(Colour::White);
  SetBackground(Colour::Green);
  ClearScreen();
  SetBackground(Colour::Red);
  SetForeground(Colour::White);
  MoveCursor(1, ScreenRows);
  WriteText(TitleBar);
  // Writing column 80 of row 25 would scroll the screen; its colour is
  // stored directly instead, over the blank the clearing left there.
  ScreenMemory[CellOffset(ScreenColumns, ScreenRows) + 1] = AttributeOf(Colour::Black, Colour::Red);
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
  Mov(VisibleSlot, TitleScreenSlot);
  const std::uint8_t answer = AskYesNo("Are you sure you want to uninstall QZ ?", QuestionColumn, QuestionRow, Grow);
  if (answer == AnswerYes) {
    Mov(TitleScreenSlot, VisibleSlot);
    ItemTable[1] = "Uninstalling ...";
    Mov(VisibleSlot, TitleScreenSlot);
    ShowBox("Please wait...", 1, NoticeColumn, NoticeRow, PlainBox, Colour::Blue, NoWait, Grow);
    RunUninstall();
    Mov(TitleScreenSlot, VisibleSlot);
    ItemTable[1] = "QZ had been uninstalled.";
    ShowBox("Complete :", 1, NoticeColumn, NoticeRow, PlainBox, Colour::Red, WaitForAnswer, Grow);
  }
  SetForeground(Colour::White);
  SetBackground(Colour::Black);
  ClearScreen();
}
