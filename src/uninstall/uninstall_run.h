#pragma once
// The uninstall run: the game executable restored from the undo patch
// files, then the add-on's files erased, all in the current directory.
// Names are short lower-case names; the file services match them without
// regard to case.

// The undo patch files, in the order they are applied: where two name the
// same byte, the later one decides it.
extern const char* const UndoPatchList[7];

// The add-on's files: the undo patch files and the uninstaller's own
// installed file among them. "DOOM2.EXE" is not. All but the undo patch
// files are erased in this order; those go last, in UndoPatchList order.
extern const char* const UninstallList[27];

// Whether the name, as UninstallList spells it, is one of UndoPatchList.
bool IsUndoPatchFile(const char* name);

// Calls each(name) for the add-on's files in the order the run erases
// them: every name of UninstallList that is not an undo patch file, in
// list order, then UndoPatchList. Stops after the first call that returns
// false. The run and the look both go through it, so the look tells the
// run's own order.
template <typename Each>
void ForEachInEraseOrder(Each each) {
  for (const char* name : UninstallList) {
    if (!IsUndoPatchFile(name) && !each(name)) return;
  }
  for (const char* name : UndoPatchList) {
    if (!each(name)) return;
  }
}

// Where the run-time stop says the lock on the game executable failed.
inline constexpr const char* RunUninstallLockingPlace = "RunUninstall locking";

// Restores the game executable and erases the add-on's files:
// 1. takes the lock on the game executable, so that no other run works in
//    the directory at the same time; when another holds it, the run-time
//    stop (5) ends the program before anything is written;
// 2. applies every undo patch file in list order; a fatal file error ends
//    the program there (see ApplyUndoPatch), before anything is erased;
// 3. writes the game executable through to the disk; when that fails, the
//    run-time stop (101) ends the program with nothing erased;
// 4. erases every file of UninstallList that is not an undo patch file,
//    in list order, each failure dropped;
// 5. erases the undo patch files in UndoPatchList order, each written
//    through to the disk before the next, until one stays (its erase fails
//    but for not finding it, or it is read-only, or the directory cannot
//    be written through): that one and those after it are kept, so the
//    undo files left behind,
//    whatever ends the run, are always the last ones of the list, which a
//    rerun applies over the restored executable without changing it;
// 6. gives the lock up.
void RunUninstall();

// Erases the named file; any failure (missing, read-only, in use, denied)
// leaves it in place and is dropped.
void RemoveFile(const char* name);
