// The shared scenarios' user at a POSIX terminal: keys and mouse reports as
// libvterm encodes them for the modes the program set, the screen as it
// shows it.

#include "pty_driver.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "expected_screen.h"
#include "scenario_driver.h"
#include "session.h"

namespace e2e {
namespace {

std::string Sgr(int code, int column, int row, char final = 'M') {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}
std::string X10(int code, int column, int row) {
  return std::string("\x1b[M") + char(32 + code) + char(32 + column) + char(32 + row);
}
// The SGR and X10 button codes: the left button, a release in X10, a move
// with no button, and the modifier bits.
constexpr int kLeftCode = 0;
constexpr int kX10ReleaseCode = 3;
constexpr int kMoveCode = 35;
constexpr int kShiftBit = 4;
constexpr int kCtrlBit = 16;

MouseButton ButtonOf(UserButton button) { return button == UserButton::Left ? MouseButton::Left : MouseButton::Right; }

class PtyDriver : public ScenarioDriver {
 public:
  PtyDriver(std::unique_ptr<Session> session, TerminalInput input)
      : s_(std::move(session)), t_(*s_->terminal), input_(input) {}

  bool Type(UserKey key) override {
    switch (key) {
      case UserKey::Enter:
        t_.SendKey(Key::Enter);
        return true;
      case UserKey::Escape:
        t_.SendKey(Key::Escape);
        return true;
      case UserKey::EscapeWithoutCharacter:
        return false;  // a terminal's Esc is its character
      case UserKey::Up:
        t_.SendKey(Key::Up);
        return true;
      case UserKey::Down:
        t_.SendKey(Key::Down);
        return true;
      case UserKey::PageDown:
        t_.SendKey(Key::PageDown);
        return true;
      case UserKey::F1:
        t_.SendKey(Key::F1);
        return true;
      case UserKey::CtrlC:
        // Where wine's console reads the terminal, Ctrl-C typed is the
        // terminal's interrupt, which wine makes the console's Ctrl-C event.
        if (input_ == TerminalInput::KeysOnly) return false;
        t_.SendText(U"\x03");
        return true;
    }
    return false;
  }
  void TypeText(std::string_view ascii) override { t_.SendText(std::u32string(ascii.begin(), ascii.end())); }
  // A terminal brackets a paste only once the program asked for that; a
  // program that reads only keys cannot tell a paste from typing.
  bool Paste(std::u32string_view text) override {
    if (input_ == TerminalInput::KeysOnly) return false;
    EXPECT_TRUE(t_.WaitFor([](const PtyTerminal& p) { return p.PrivateModeOn(2004); })) << "bracketed paste is off";
    t_.Paste(text);
    return true;
  }
  void MoveMouse(int column, int row) override { t_.MoveMouse(column, row); }
  void Press(UserButton button) override { t_.PressButton(ButtonOf(button)); }
  void Release(UserButton button) override { t_.ReleaseButton(ButtonOf(button)); }
  void Click(int column, int row, UserButton button) override { t_.Click(column, row, ButtonOf(button)); }
  bool ClickFirstNaming(int column, int row, FirstClick form) override {
    if (input_ == TerminalInput::KeysOnly) return false;
    switch (form) {
      case FirstClick::PressAndRelease:
        t_.SendBytes(Sgr(kLeftCode, column, row) + Sgr(kLeftCode, column, row, 'm'));
        return true;
      case FirstClick::PressAlone:
        t_.SendBytes(Sgr(kLeftCode, column, row));
        return true;
      case FirstClick::MoveAndPressInOneWrite:
        t_.SendBytes(Sgr(kMoveCode, column, row) + Sgr(kLeftCode, column, row) + Sgr(kLeftCode, column, row, 'm'));
        return true;
      case FirstClick::X10Report:
        t_.SendBytes(X10(kLeftCode, column, row) + X10(kX10ReleaseCode, column, row));
        return true;
      case FirstClick::WithShift:
        t_.SendBytes(Sgr(kLeftCode | kShiftBit, column, row) + Sgr(kLeftCode | kShiftBit, column, row, 'm'));
        return true;
      case FirstClick::WithCtrl:
        t_.SendBytes(Sgr(kLeftCode | kCtrlBit, column, row) + Sgr(kLeftCode | kCtrlBit, column, row, 'm'));
        return true;
    }
    return false;
  }
  // A terminal sends focus reports only once the program asked for them.
  void GiveFocus() override {
    if (input_ == TerminalInput::KeysOnly) return;
    EXPECT_TRUE(t_.WaitFor([](const PtyTerminal& p) { return p.PrivateModeOn(1004); })) << "focus reporting is off";
    t_.FocusIn();
  }
  bool HasMouse() override { return input_ == TerminalInput::AsAsked; }

  // The terminal reports the mouse only once the program asked for every
  // move.
  ::testing::AssertionResult WaitsAtQuestion() override {
    const ::testing::AssertionResult question = e2e::WaitsAtQuestion(t_);
    if (!question || input_ == TerminalInput::KeysOnly) return question;
    if (!t_.WaitFor([](const PtyTerminal& p) { return p.Mouse() == MouseTracking::Move; })) {
      return ::testing::AssertionFailure() << "mouse reporting of every move is not on";
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Shows(const ExpectedScreen& screen) override { return ShowsScreen(t_, screen); }
  ::testing::AssertionResult ShowsNow(const ExpectedScreen& screen) override {
    return ShowsScreen(t_, screen, std::chrono::milliseconds(0));
  }
  bool WaitFor(const Predicate& ready) override {
    return t_.WaitFor([&](const PtyTerminal& p) { return ready(TerminalScreen(p)); });
  }
  bool WaitForCursorAt(int column, int row) override {
    return t_.WaitFor([&](const PtyTerminal& p) { return p.CursorColumn() == column && p.CursorRow() == row; });
  }
  ShownCell CellAt(int column, int row) override { return TerminalScreen(t_).ShownCellAt(column, row); }
  bool Running() override { return t_.Running(); }
  std::string Dump() override { return e2e::Dump(t_); }

  ::testing::AssertionResult EndsWithStatus(int status) override {
    if (!t_.WaitForExit()) return ::testing::AssertionFailure() << "the program did not end\n" << Dump();
    if (t_.Status().ShellStatus() != status) {
      return ::testing::AssertionFailure() << "status " << t_.Status().ShellStatus() << "\n" << Dump();
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Cleared() override { return ClearedInOwnColours(t_); }
  ::testing::AssertionResult GivenBack() override { return TerminalGivenBack(t_); }
  int CursorColumn() override { return t_.CursorColumn(); }
  int CursorRow() override { return t_.CursorRow(); }

  ::testing::AssertionResult FilesAre(gamedir::Outcome outcome) override { return e2e::FilesAre(*s_, outcome); }
  bool GameHas(const char* name) override { return std::filesystem::exists(s_->game / name); }

 private:
  std::unique_ptr<Session> s_;
  PtyTerminal& t_;
  TerminalInput input_;
};

}  // namespace

std::unique_ptr<ScenarioDriver> DriveInTerminal(std::unique_ptr<Session> session, TerminalInput input) {
  if (session == nullptr) return nullptr;
  return std::make_unique<PtyDriver>(std::move(session), input);
}

}  // namespace e2e
