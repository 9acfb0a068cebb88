#pragma once
// One run of the real uninstaller in its own throwaway game directory, in a
// pseudo-terminal, with the checks that every way out shares.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gamedir.h"
#include "pty_terminal.h"
#include "support/scratch_dir.h"

namespace e2e {

struct Session {
  ScratchDir tmp{ScratchDir::Enter::No};
  std::filesystem::path game;
  gamedir::Layout layout;
  std::unique_ptr<PtyTerminal> terminal;
};

// The uninstaller under test, as built.
const char* ProgramPath();

// Makes the game directory and starts the program in it with the arguments
// given; nullptr (with a test failure) when either cannot be done.
// environment: "NAME=value" entries on top of the harness's terminal.
// With a shell command, bash runs it in the game directory with the
// program's path as $0 and the arguments as $1 on, for a start that the
// terminal alone cannot give (limits, standard output elsewhere).
std::unique_ptr<Session> StartSession(const gamedir::Layout& layout = {}, int columns = 80, int rows = 25,
                                      const std::vector<std::string>& environment = {},
                                      const char* shellCommand = nullptr,
                                      const std::vector<std::string>& arguments = {});

// The two halves of StartSession, for a test that changes the game
// directory between them: Make alone (nullptr with a test failure), then
// the program started in it.
std::unique_ptr<Session> MakeSession(const gamedir::Layout& layout = {});
bool LaunchSession(Session* session, const std::vector<std::string>& arguments = {}, int columns = 80,
                   int rows = 25, const std::vector<std::string>& environment = {},
                   const char* shellCommand = nullptr);

// What the program did to the game directory.
::testing::AssertionResult FilesAre(const Session& session, gamedir::Outcome outcome);

// After the end: the terminal settings as before the start, and the mouse,
// focus and paste reporting and the cursor given back.
::testing::AssertionResult TerminalGivenBack(const PtyTerminal& terminal);

// After the end: the black screen in the terminal's own colours, so a light
// theme is not left black, the cursor top left, and no row scrolled but
// those the terminal itself scrolled away before (an emulator keeps the
// cursor in view when it is made smaller).
::testing::AssertionResult ClearedInOwnColours(PtyTerminal& terminal, int scrolled = 0);

// The question is up and waits: the whole screen is there with Yes
// highlighted, and nothing has scrolled.
::testing::AssertionResult WaitsAtQuestion(PtyTerminal& terminal);

}  // namespace e2e
