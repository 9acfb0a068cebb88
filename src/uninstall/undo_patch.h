#pragma once
// Undo patch files: the bytes the add-on replaced in the game executable.
//
// A patch file is a flat run of 5-byte records with nothing around them: a
// position (4 bytes, signed, little-endian, counted from 1) and the byte to
// store there. Trailing bytes short of a whole record are never read.

// The game executable, in the current directory.
inline constexpr const char* GameExecutable = "DOOM2.EXE";

#include <cstdint>

// Where the run-time stop says a patch file's test open or close failed,
// and a read of its records.
inline constexpr const char* UndoPatchTestingPlace = "ApplyUndoPatch testing";
inline constexpr const char* UndoPatchReadingPlace = "ApplyUndoPatch reading";

inline constexpr int UndoPatchRecordBytes = 5;

struct UndoPatchRecord {
  std::int32_t position;  // counted from 1
  std::uint8_t value;
};

// The record in the file's 5 bytes at `bytes`.
UndoPatchRecord DecodeUndoPatchRecord(const unsigned char* bytes);

// The test a patch file gets before it is applied: opened for reading and
// closed again. Returns 0, 2 for a file that is not there (which the run
// skips), or the code of the open or close that failed (which stops it).
int TestUndoPatch(const char* patchName);

// Writes every record of the named patch file, first to last, into
// GameExecutable: one seek and one single-byte write each, so the later of
// two records for one place wins and a place past the end extends the
// file. The executable is opened first, so its absence stops the program
// even when no patch file exists. The patch file is only ever read, so a
// read-only one is applied like any other. A patch file that is not there
// (its test open fails with 2) is skipped without a word; every other file
// error, the test open's and its close's included, ends the program with
// the run-time stop, with every record before the failing one written and
// none after it. A record at position 0 or below names no byte and is
// skipped. Both files are closed on return.
void ApplyUndoPatch(const char* patchName);
