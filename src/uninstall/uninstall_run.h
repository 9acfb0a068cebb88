#pragma once
// The uninstall run: the game executable restored from the undo patch
// files, then the add-on's files erased, all in the current directory.
// Names are short lower-case names; the file services match them without
// regard to case.

// The undo patch files, in the order they are applied: where two name the
// same byte, the later one decides it.
extern const char* const UndoPatchList[7];

// The add-on's files, in the order they are erased: the undo patch files
// and the uninstaller's own installed file among them. "DOOM2.EXE" is not.
extern const char* const UninstallList[27];

// Applies every undo patch file, then erases every file of UninstallList,
// each in its list's order. A fatal file error while patching ends the
// program there (see ApplyUndoPatch), before anything is erased.
void RunUninstall();

// Erases the named file; any failure (missing, read-only, in use, denied)
// leaves it in place and is dropped.
void RemoveFile(const char* name);
