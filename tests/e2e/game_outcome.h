#pragma once
// What a run of the program did to its game directory, as a test
// assertion with the directory's report in its message.

#include <gtest/gtest.h>

#include <filesystem>

#include "gamedir.h"

namespace e2e {

::testing::AssertionResult GameDirectoryIs(const std::filesystem::path& game, const gamedir::Layout& layout,
                                           gamedir::Outcome outcome);

}  // namespace e2e
