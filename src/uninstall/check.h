#pragma once
// The look before the answer: what a Yes run would do in the current
// directory, said without doing any of it.
//
// Nothing is opened for writing and nothing changes on the disk. DOOM2.EXE
// is held with a shared lock while it is read, so that the look never sees
// a run halfway and no run starts meanwhile. The report is plain text,
// one line per finding, each starting with the name it is about:
//   DOOM2.EXE: as found, its size, and whether a run could write it;
//   the undo patch files in the order a run applies them: found (as which
//     name), missing, or the stop it would cause; records, trailing bytes,
//     lowest and highest position, positions past the end of DOOM2.EXE and
//     how far they would grow it, how many bytes DOOM2.EXE already holds
//     and how many a later undo file decides instead;
//   the add-on's 27 files in the order a run erases them: erased, missing,
//     or staying and why;
//   last a verdict line starting with "verdict: ".

#include <cstdio>

// Writes the report to `out` and returns the status a Yes run would end
// with: 0 when it would complete, else the code of its run-time stop.
int CheckUninstall(std::FILE* out);
