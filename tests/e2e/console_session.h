#pragma once
// One run of the real uninstqz.exe in its own throwaway game directory, in
// the tests' console, with the checks that every way out shares.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "console_window.h"
#include "gamedir.h"
#include "support/scratch_dir.h"

namespace e2e {

struct ConsoleSession {
  ScratchDir tmp{ScratchDir::Enter::No};
  std::filesystem::path game;
  gamedir::Layout layout;
  std::unique_ptr<ConsoleWindow> window;
};

// The uninstaller under test, as built.
std::filesystem::path ProgramPath();

// Makes the game directory and starts the program in it; launch names
// everything but the program and its directory. nullptr (with a test
// failure) when either cannot be done.
std::unique_ptr<ConsoleSession> StartConsoleSession(const gamedir::Layout& layout = {}, ConsoleLaunch launch = {});

::testing::AssertionResult FilesAre(const ConsoleSession& session, gamedir::Outcome outcome);

// After the end: the console's modes and cursor as before the start.
::testing::AssertionResult ConsoleGivenBack(const ConsoleWindow& window);

// The question is up and waits: the whole screen is there with Yes
// highlighted.
::testing::AssertionResult WaitsAtQuestion(ConsoleWindow& window);

}  // namespace e2e
