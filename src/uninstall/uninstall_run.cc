#include "uninstall/uninstall_run.h"

#include <algorithm>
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


// Held from before the first patch to after the last erase. Two runs at
// once would each restore bytes the other is about to erase the source of.
DosFile GameLock;

}  // namespace

bool IsUndoPatchFile(const char* name) {
  return std::any_of(std::begin(UndoPatchList), std::end(UndoPatchList),
                     [name](const char* undo) { return std::strcmp(undo, name) == 0; });
}

void RunUninstall() {
  if (const int code = DosLock(GameExecutable, &GameLock)) {
    RunTimeStop(code, RunUninstallLockingPlace, GameExecutable);
  }
  // Every patch is applied before the first erase: the undo patch files are
  // on the erase list themselves.
  for (const char* name : UndoPatchList) ApplyUndoPatch(name);
  // Once the undo patch files are gone, the restored bytes must not be in
  // memory alone: a power cut would leave neither copy.
  if (const int code = DosFlush(GameLock)) RunTimeStop(code, "RunUninstall flushing", GameExecutable);

  // The undo patch files go last, and from the front of their list: where
  // two name one byte, the later one holds the original, so whatever stops
  // this part (an erase that fails, a read-only file, a crash) leaves a
  // tail of the list, and that tail applied over the restored executable
  // gives the original again. A file left in the middle would not.
  ForEachInEraseOrder([](const char* name) {
    if (!IsUndoPatchFile(name)) {
      RemoveFile(name);
      return true;
    }
    const int code = DosErase(name);
    if (code == DosFileNotFound) return true;
    // Each erase on the disk before the next: a power cut must not undo
    // this one and keep a later one. When the flush fails, this erase may
    // still come undone, so the rest are kept.
    return code == 0 && DosFlushDirectory() == 0;
  });
  // Everything is done by now; the handle carries no data to lose.
  static_cast<void>(DosUnlock(&GameLock));
}

void RemoveFile(const char* name) {
  // The code carries nothing anyone acts on: a file that stays is left.
  static_cast<void>(DosErase(name));
}
