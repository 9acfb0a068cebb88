#include "uninstall/uninstall_run.h"

#include <cstring>
#include <iterator>

#include "files/dos_files.h"
#include "files/run_time_stop.h"
#include "uninstall/undo_patch.h"

const char* const UndoPatchList[7] = {
    "superu.qz", "lowgravu.qz", "unlimu.qz", "bloodu.qz", "arnoldu.qz", "minesu.qz", "safeu.qz",
};

const char* const UninstallList[27] = {
    "qzr.exe",   "qzs.exe",     "doom2.com",   "qz.cfg",       "qz.bat",     "qz.sb",
    "1.ufo",     "2.ufo",       "3.ufo",       "4.ufo",        "readthis.now",
    "bloodl.qz", "bloodu.qz",   "lowgravl.qz", "lowgravu.qz",  "superl.qz",  "superu.qz",
    "unliml.qz", "unlimu.qz",   "arnoldl.qz",  "minesl.qz",    "safel.qz",   "arnoldu.qz",
    "minesu.qz", "safeu.qz",    "uninstqz.exe", "qz.wad",
};

namespace {

constexpr int kFileNotFound = 2;

// Held from before the first patch to after the last erase. Two runs at
// once would each restore bytes the other is about to erase the source of.
DosFile GameLock;

// An undo patch file that exists but could not be applied: erasing it
// would lose the bytes it holds, so it stays for a later run.
bool UndoPatchKept[std::size(UndoPatchList)];

bool Kept(const char* name) {
  for (std::size_t i = 0; i < std::size(UndoPatchList); ++i) {
    if (UndoPatchKept[i] && std::strcmp(UndoPatchList[i], name) == 0) return true;
  }
  return false;
}

}  // namespace

void RunUninstall() {
  if (const int code = DosLock(GameExecutable, &GameLock)) {
    RunTimeStop(code, "RunUninstall locking", GameExecutable);
  }
  // Every patch is applied before the first erase: the undo patch files are
  // on the erase list themselves.
  for (std::size_t i = 0; i < std::size(UndoPatchList); ++i) {
    ApplyUndoPatch(UndoPatchList[i]);
    UndoPatchKept[i] = UndoPatchSkipCode != 0 && UndoPatchSkipCode != kFileNotFound;
  }
  // Once the undo patch files are gone, the restored bytes must not be in
  // memory alone: a power cut would leave neither copy.
  if (const int code = DosFlush(GameLock)) RunTimeStop(code, "RunUninstall flushing", GameExecutable);
  for (const char* name : UninstallList) {
    if (!Kept(name)) RemoveFile(name);
  }
  // Everything is done by now; the handle carries no data to lose.
  static_cast<void>(DosUnlock(&GameLock));
}

void RemoveFile(const char* name) {
  // The code carries nothing anyone acts on: a file that stays is left.
  static_cast<void>(DosErase(name));
}
