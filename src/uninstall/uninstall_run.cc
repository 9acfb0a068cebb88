#include "uninstall/uninstall_run.h"

#include "files/dos_files.h"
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

void RunUninstall() {
  // Every patch is applied before the first erase: the undo patch files are
  // on the erase list themselves.
  for (const char* name : UndoPatchList) ApplyUndoPatch(name);
  for (const char* name : UninstallList) RemoveFile(name);
}

void RemoveFile(const char* name) {
  // The code carries nothing anyone acts on: a file that stays is left.
  static_cast<void>(DosErase(name));
}
