#pragma once
// What a user does to the running program and sees of it, the same on every
// platform: type, move and click the mouse, read the screen, see how it
// ended. The scenarios that hold on every platform (shared_scenarios.cc)
// are written once against this; each harness drives its own platform
// behind it, the POSIX pseudo-terminal and the Windows console. Input a
// platform cannot send (a report form no console makes, a paste that no
// console tells from typing) answers false, and the case is skipped there.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gamedir.h"
#include "screen_model.h"

namespace e2e {

// CtrlC: the key Ctrl-C as a key, the character 3 (where Ctrl-C typed is
// an interrupt instead, it answers false).
enum class UserKey { Enter, Escape, EscapeWithoutCharacter, Up, Down, PageDown, F1, CtrlC };
enum class UserButton { Left, Right };

// How a left click comes when no mouse report named its cell before it.
enum class FirstClick {
  PressAndRelease,
  PressAlone,
  MoveAndPressInOneWrite,
  X10Report,  // the terminals' oldest encoding
  WithShift,
  WithCtrl,
};

class ScenarioDriver {
 public:
  virtual ~ScenarioDriver() = default;

  // false when the platform has no such input.
  virtual bool Type(UserKey key) = 0;
  // Printable ASCII and control characters, each as its key.
  virtual void TypeText(std::string_view ascii) = 0;
  virtual bool Paste(std::u32string_view text) = 0;
  virtual void MoveMouse(int column, int row) = 0;
  virtual void Press(UserButton button) = 0;
  virtual void Release(UserButton button) = 0;
  // Moves there, presses and releases.
  virtual void Click(int column, int row, UserButton button) = 0;
  virtual bool ClickFirstNaming(int column, int row, FirstClick form) = 0;
  // The window gets the focus, as the click that gives it would first say.
  virtual void GiveFocus() = 0;
  // Whether the platform passes the mouse to the program at all; the mouse's
  // scenarios are skipped where it does not.
  virtual bool HasMouse() = 0;

  // The question is up and waits, with the mouse reported where the
  // platform needs the program to ask for that.
  virtual ::testing::AssertionResult WaitsAtQuestion() = 0;
  // Waits for the screen; ShowsNow reads it once.
  virtual ::testing::AssertionResult Shows(const ExpectedScreen& screen) = 0;
  virtual ::testing::AssertionResult ShowsNow(const ExpectedScreen& screen) = 0;
  using Predicate = std::function<bool(const ShownScreen&)>;
  virtual bool WaitFor(const Predicate& ready) = 0;
  // Waits until the cursor stands there: the program moves it after it
  // draws, so only a reading with both is a settled screen.
  virtual bool WaitForCursorAt(int column, int row) = 0;
  // The screen as last read.
  virtual ShownCell CellAt(int column, int row) = 0;
  virtual bool Running() = 0;
  virtual std::string Dump() = 0;

  // The program has ended with that status; its screen is then read once.
  virtual ::testing::AssertionResult EndsWithStatus(int status) = 0;
  // After the end: cleared in the terminal's or console's own colours, the
  // cursor top left, nothing scrolled.
  virtual ::testing::AssertionResult Cleared() = 0;
  // After the end: every mode and the cursor's look as before the start.
  virtual ::testing::AssertionResult GivenBack() = 0;
  virtual int CursorColumn() = 0;
  virtual int CursorRow() = 0;

  virtual ::testing::AssertionResult FilesAre(gamedir::Outcome outcome) = 0;
  // Whether the game directory holds a file of that name.
  virtual bool GameHas(const char* name) = 0;
};

// Makes the game directory and starts the program in it; nullptr (with a
// test failure) when either cannot be done.
std::unique_ptr<ScenarioDriver> StartScenario(const gamedir::Layout& layout = {});

}  // namespace e2e
