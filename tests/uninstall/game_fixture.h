#pragma once
// A small game directory for tests of whole runs: a 64-byte DOOM2.EXE, all
// 27 add-on files, and seven undo patch files that overlap as a real
// install history makes them.
//
// The seven mods were installed from the last of UndoPatchList to the
// first, each undo file keeping the bytes it found. Patch k restores three
// bytes of its own (the add-on made them 'a' + k, the originals are
// 'A' + k); every patch also names the chain byte, and each two neighbours
// share a pair byte. So on a shared byte an undo file holds another mod's
// byte and the one later in the list holds the original: only the whole
// list, or a tail of it over the restored executable, gives the original.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine_records.h"
#include "support/test_support.h"
#include "uninstall/uninstall_run.h"

namespace game_fixture {

constexpr int ExeSize = 64;
constexpr int kPatches = 7;
constexpr int kChainPlace = 60;

inline int OwnPlace(int patch, int i) { return 1 + patch * 8 + i * 3; }
// The byte patches k and k + 1 both name.
inline int PairPlace(int k) { return 3 + k * 8; }

// The places patch k names, in its file's order.
inline std::vector<int> PlacesOf(int k) {
  std::vector<int> places;
  if (k + 1 < kPatches) places.push_back(PairPlace(k));
  for (int i = 0; i < 3; ++i) places.push_back(OwnPlace(k, i));
  places.push_back(kChainPlace);
  if (k > 0) places.push_back(PairPlace(k - 1));
  return places;
}

inline std::string Original() {
  std::string exe(ExeSize, '.');
  for (int k = 0; k < kPatches; ++k) {
    for (int i = 0; i < 3; ++i) exe[OwnPlace(k, i) - 1] = static_cast<char>('A' + k);
    if (k + 1 < kPatches) exe[PairPlace(k) - 1] = static_cast<char>('0' + k);
  }
  exe[kChainPlace - 1] = 'O';
  return exe;
}

// The original with mods installed from the last down to `first`.
inline std::string InstalledFrom(int first) {
  std::string exe = Original();
  for (int k = kPatches - 1; k >= first; --k)
    for (int place : PlacesOf(k)) exe[place - 1] = static_cast<char>('a' + k);
  return exe;
}

inline std::string Installed() { return InstalledFrom(0); }

// Undo file k: the bytes mod k found, which the mods after it in the list
// had already written.
inline std::string PatchBytes(int k) {
  const std::string before = InstalledFrom(k + 1);
  std::string patch;
  for (int place : PlacesOf(k)) patch += Record(place, static_cast<std::uint8_t>(before[place - 1]));
  return patch;
}

// Applies undo file k's records to exe, as the uninstaller does.
inline void Apply(int k, std::string* exe) {
  const std::string before = InstalledFrom(k + 1);
  for (int place : PlacesOf(k)) (*exe)[place - 1] = before[place - 1];
}

// The installed executable with every patch applied but the skipped one
// (-1: none, which gives the original).
inline std::string Restored(int skipped) {
  std::string exe = Installed();
  for (int k = 0; k < kPatches; ++k)
    if (k != skipped) Apply(k, &exe);
  return exe;
}

inline std::string Upper(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

// The name a file has on disk in the game made.
inline std::string OnDisk(const char* name, bool upperCase) { return upperCase ? Upper(name) : name; }

// Empties the current directory and installs the game there, the add-on's
// names in capitals if asked, as DOS tools leave them.
inline void MakeGame(bool upperCase = false) {
  for (const std::string& name : Entries()) unlink(name.c_str());
  WriteFile("DOOM2.EXE", Installed());
  for (const char* name : UninstallList) WriteFile(OnDisk(name, upperCase), "add-on");
  for (int k = 0; k < kPatches; ++k) WriteFile(OnDisk(UndoPatchList[k], upperCase), PatchBytes(k));
}

// The add-on files still there, by their list names, whatever their case.
inline std::set<std::string> Remaining() {
  std::set<std::string> names;
  for (const char* name : UninstallList)
    if (Exists(name) || Exists(Upper(name))) names.insert(name);
  return names;
}

// The undo files from k on, by their list names: what a run that stops
// erasing at undo file k leaves.
inline std::set<std::string> UndoFilesFrom(int k) {
  std::set<std::string> names;
  for (int j = k; j < kPatches; ++j) names.insert(UndoPatchList[j]);
  return names;
}

}  // namespace game_fixture
