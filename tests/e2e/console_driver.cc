// The shared scenarios' user at a Windows console: keys and the mouse as
// console input records, the screen read back from the console's buffer.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "console_session.h"
#include "scenario_driver.h"

namespace e2e {
namespace {

// Anything other than Left becomes Right, so a further UserButton would need its own case here.
ConsoleButton ButtonOf(UserButton button) {
  return button == UserButton::Left ? ConsoleButton::Left : ConsoleButton::Right;
}

// Each step is passed on to the session's ConsoleWindow. The steps that return bool for an input
// form answer false, with nothing sent, when a console has no such form (a paste, an X10 report),
// so a scenario can tell that from input that went out.
class ConsoleDriver : public ScenarioDriver {
 public:
  // s_ is declared before w_ and therefore initialised first. w_ must be taken from s_, since the
  // session parameter is empty once it has been moved from. The session must hold a window.
  explicit ConsoleDriver(std::unique_ptr<ConsoleSession> session) : s_(std::move(session)), w_(*s_->window) {}

  bool Type(UserKey key) override {
    switch (key) {
      case UserKey::Enter:
        w_.SendKey(ConsoleKey::Enter);
        return true;
      case UserKey::Escape:
        w_.SendKey(ConsoleKey::Escape);
        return true;
      case UserKey::EscapeWithoutCharacter:
        w_.SendKey(ConsoleKey::EscapeWithoutCharacter);
        return true;
      case UserKey::Up:
        w_.SendKey(ConsoleKey::Up);
        return true;
      case UserKey::Down:
        w_.SendKey(ConsoleKey::Down);
        return true;
      case UserKey::PageDown:
        w_.SendKey(ConsoleKey::PageDown);
        return true;
      case UserKey::F1:
        w_.SendKey(ConsoleKey::F1);
        return true;
      case UserKey::CtrlC:
        // Goes as text rather than as a ConsoleKey: SendText turns byte 3 into the C key with Ctrl
        // held, carrying character 3.
        w_.SendText("\x03");
        return true;
    }
    // Reached for a key that has no case above; nothing has been sent then.
    return false;
  }
  void TypeText(std::string_view ascii) override { w_.SendText(ascii); }
  // A console's paste is its keys, typed: nothing tells it from typing.
  bool Paste(std::u32string_view) override { return false; }
  void MoveMouse(int column, int row) override { w_.MoveMouse(column, row); }
  void Press(UserButton button) override { w_.Press(ButtonOf(button)); }
  void Release(UserButton button) override { w_.Release(ButtonOf(button)); }
  void Click(int column, int row, UserButton button) override { w_.Click(column, row, ButtonOf(button)); }
  // The two flags given to FirstClick are pressOnly and withMove, in that order. All forms use the
  // left button, and no earlier record moves the pointer to the cell.
  bool ClickFirstNaming(int column, int row, FirstClick form) override {
    switch (form) {
      case FirstClick::PressAndRelease:
        w_.FirstClick(column, row, false, false, 0);
        return true;
      case FirstClick::PressAlone:
        // The button stays down in the window's state after this, so later mouse records carry it
        // until Release.
        w_.FirstClick(column, row, true, false, 0);
        return true;
      case FirstClick::MoveAndPressInOneWrite:
        w_.FirstClick(column, row, false, true, 0);
        return true;
      case FirstClick::X10Report:
        return false;  // a terminal's encoding
      case FirstClick::WithShift:
        w_.FirstClick(column, row, false, false, SHIFT_PRESSED);
        return true;
      case FirstClick::WithCtrl:
        w_.FirstClick(column, row, false, false, LEFT_CTRL_PRESSED);
        return true;
    }
    return false;
  }
  void GiveFocus() override { w_.GiveFocus(); }
  bool HasMouse() override { return true; }

  ::testing::AssertionResult WaitsAtQuestion() override { return e2e::WaitsAtQuestion(w_); }
  ::testing::AssertionResult Shows(const ExpectedScreen& screen) override { return ShowsScreen(w_, screen); }
  ::testing::AssertionResult ShowsNow(const ExpectedScreen& screen) override {
    // With a limit of zero the screen is read and compared once, without waiting for it to change.
    return ShowsScreen(w_, screen, std::chrono::milliseconds(0));
  }
  bool WaitFor(const Predicate& ready) override {
    return w_.WaitFor([&](const ConsoleWindow& w) { return ready(w); });
  }
  bool WaitForCursorAt(int column, int row) override {
    // Column and row come from the same reading of the console, so a cursor on its way cannot
    // match with one from each of two positions.
    return w_.WaitFor([&](const ConsoleWindow& w) { return w.CursorColumn() == column && w.CursorRow() == row; });
  }
  // Reads the last snapshot; a preceding wait or Shows is what brings it up to date.
  ShownCell CellAt(int column, int row) override { return w_.ShownCellAt(column, row); }
  bool Running() override { return w_.Running(); }
  std::string Dump() override { return w_.Dump(); }

  ::testing::AssertionResult EndsWithStatus(int status) override {
    // The exit code is asked for after the wait has succeeded, because Windows reports
    // STILL_ACTIVE for a process that still runs.
    if (!w_.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << Dump();
    // Exit codes are unsigned in Windows, hence the cast: a status of -1 would be compared as
    // 0xFFFFFFFF.
    if (w_.ExitCode() != static_cast<DWORD>(status)) {
      return ::testing::AssertionFailure() << "status " << w_.ExitCode() << "\n" << Dump();
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Cleared() override { return ClearedInOwnColours(w_); }
  ::testing::AssertionResult GivenBack() override { return ConsoleGivenBack(w_); }
  int CursorColumn() override { return w_.CursorColumn(); }
  int CursorRow() override { return w_.CursorRow(); }

  ::testing::AssertionResult FilesAre(gamedir::Outcome outcome) override { return e2e::FilesAre(*s_, outcome); }
  // Looks at the disk at the moment of the call, with name taken relative to the game directory.
  bool GameHas(const char* name) override { return std::filesystem::exists(s_->game / name); }

 private:
  // Owns the window that w_ refers to, so it must stay declared first and must not be replaced
  // while the driver lives.
  std::unique_ptr<ConsoleSession> s_;
  ConsoleWindow& w_;
};

}  // namespace

// Returns nullptr when the session cannot start; StartConsoleSession has recorded the test failure
// by then.
std::unique_ptr<ScenarioDriver> StartScenario(const gamedir::Layout& layout) {
  auto session = StartConsoleSession(layout);
  if (session == nullptr) return nullptr;
  return std::make_unique<ConsoleDriver>(std::move(session));
}

}  // namespace e2e
