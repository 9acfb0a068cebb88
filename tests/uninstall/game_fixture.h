#pragma once
// A small game directory for tests of whole runs: a 64-byte DOOM2.EXE, all
// 27 add-on files, and seven undo patch files that do not overlap. Patch k
// (in UndoPatchList order) restores three bytes of its own: the add-on made
// them 'a' + k, the originals are 'A' + k.

#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

#include "engine_records.h"
#include "support/test_support.h"
#include "uninstall/uninstall_run.h"

namespace game_fixture {

constexpr int ExeSize = 64;

inline int PlaceOf(int patch, int i) { return 1 + patch * 8 + i * 3; }

inline std::string Installed() {
  std::string exe(ExeSize, '.');
  for (int k = 0; k < 7; ++k)
    for (int i = 0; i < 3; ++i) exe[PlaceOf(k, i) - 1] = static_cast<char>('a' + k);
  return exe;
}

// The executable with every patch applied but the skipped one (-1: none).
inline std::string Restored(int skipped) {
  std::string exe = Installed();
  for (int k = 0; k < 7; ++k)
    if (k != skipped)
      for (int i = 0; i < 3; ++i) exe[PlaceOf(k, i) - 1] = static_cast<char>('A' + k);
  return exe;
}

inline std::string PatchBytes(int k) {
  std::string patch;
  for (int i = 0; i < 3; ++i) patch += Record(PlaceOf(k, i), static_cast<std::uint8_t>('A' + k));
  return patch;
}

// Empties the current directory and installs the game there.
inline void MakeGame() {
  for (const std::string& name : Entries()) unlink(name.c_str());
  WriteFile("DOOM2.EXE", Installed());
  for (const char* name : UninstallList) WriteFile(name, "add-on");
  for (int k = 0; k < 7; ++k) WriteFile(UndoPatchList[k], PatchBytes(k));
}

// The add-on files still there.
inline std::set<std::string> Remaining() {
  std::set<std::string> names;
  for (const char* name : UninstallList)
    if (Exists(name)) names.insert(name);
  return names;
}

}  // namespace game_fixture
