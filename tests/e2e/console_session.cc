/*
 * Sets up one run of the program and judges what it leaves behind. StartConsoleSession makes the
 * game directory, launches the program in it and keeps the layout, from which FilesAre later works
 * out what the directory should hold. WaitsAtQuestion is the usual next step, and ConsoleGivenBack
 * belongs after the program has ended.
 */
#include "console_session.h"

#include <windows.h>

#include "game_outcome.h"

namespace e2e {

std::filesystem::path ProgramPath() {
  wchar_t self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  // A path that does not fit is cut and reported as the full buffer size, MAX_PATH + 1, so 260
  // characters pass and 261 mean a cut path.
  if (length == 0 || length > MAX_PATH) return std::filesystem::path();
  return (std::filesystem::path(std::wstring(self, length)).parent_path() / UQ_PROGRAM_FROM_TESTS).lexically_normal();
}

std::unique_ptr<ConsoleSession> StartConsoleSession(const gamedir::Layout& layout, ConsoleLaunch launch) {
  auto session = std::make_unique<ConsoleSession>();
  session->game = session->tmp.Path() / "game";
  session->layout = layout;
  std::string error;
  if (!gamedir::Make(session->game, layout, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  // Overwrites whatever the caller put in these two fields.
  launch.program = ProgramPath();
  launch.workingDirectory = session->game;
  session->window = ConsoleWindow::Launch(launch, &error);
  if (session->window == nullptr) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return session;
}

::testing::AssertionResult FilesAre(const ConsoleSession& session, gamedir::Outcome outcome) {
  return GameDirectoryIs(session.game, session.layout, outcome);
}

::testing::AssertionResult ConsoleGivenBack(const ConsoleWindow& window) {
  const ConsoleState now = window.State();
  if (now == window.StateAtStart()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the console is left with " << Describe(now) << "; it had "
                                       << Describe(window.StateAtStart());
}

::testing::AssertionResult WaitsAtQuestion(ConsoleWindow& window) {
  const ::testing::AssertionResult shown = ShowsScreen(window, QuestionScreen(1));
  if (!shown) return shown;
  // The console keeps its text after a program ends, so a matching screen alone does not prove
  // that it waits.
  if (!window.Running()) return ::testing::AssertionFailure() << "the program ended at the question";
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
