/*
 * Turns the directory check into an assertion: on any outcome but the wanted one, each line of the
 * report goes into the failure message.
 */
#include "game_outcome.h"

namespace e2e {

::testing::AssertionResult GameDirectoryIs(const std::filesystem::path& game, const gamedir::Layout& layout,
                                           gamedir::Outcome outcome) {
  const gamedir::Report report = gamedir::Check(game, layout);
  if (report.outcome == outcome) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the game directory is not as expected:\n";
  for (const std::string& line : report.Lines(layout)) failure << "  " << line << "\n";
  return failure;
}

}  // namespace e2e
