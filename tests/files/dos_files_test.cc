/*
 * Calls the file services on real files in a scratch directory and checks the DOS code each
 * returns, then often the bytes left on disk. Faults are aimed by operation number, counted from
 * the last reset, so a test usually arms FileOperationsDone() + 1 just before the call that should
 * fail; the fixture resets the count before and after each test. Whatever ends the process, or has
 * to come from another one, runs in a child whose output and exit status are compared. The last
 * test covers the run-time stop, which needs no files.
 */
#include "files/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>

#include "dos_files_fixture.h"
#include "files/fault_injection.h"
#include "files/run_time_stop.h"
#include "support/system_errors.h"
#include "support/test_support.h"

namespace {

// Operations are numbered from 1 in the order they are called, whether they succeed or not.
TEST_F(FileServices, FaultSeamCountsEveryOperationAndFailsOnlyTheChosenOne) {
  WriteFile("F.DAT", "0123456789");
  DosFile file;
  DosFile missing;
  EXPECT_EQ(DosOpen("NONE.DAT", 1, &missing), 2);
  ASSERT_EQ(DosOpen("F.DAT", 1, &file), 0);
  EXPECT_EQ(FileOperationsDone(), 2) << "a failed operation counts too";

  // Two opens are done, so the seek is operation 3 and the first write operation 4, which fails.
  // The second write is operation 5 and goes through.
  FailFileOperation(4, kDeviceFault);
  EXPECT_EQ(DosSeek(file, 0), 0);
  EXPECT_EQ(DosWrite(file, "ab", 2), 101);
  EXPECT_EQ(DosWrite(file, "ab", 2), 0) << "the fault fires once";
  EXPECT_EQ(FileOperationsDone(), 5);

  // A short transfer really moves the first half.
  FailFileOperation(FileOperationsDone() + 2, kShortTransfer);
  // The seek uses up one number, which is why the fault was armed two ahead. Half of WXYZ, that is
  // WX, reaches the file although the write reports 101.
  EXPECT_EQ(DosSeek(file, 0), 0);
  EXPECT_EQ(DosWrite(file, "WXYZ", 4), 101);
  char buffer[4] = {'-', '-', '-', '-'};
  FailFileOperation(FileOperationsDone() + 2, kShortTransfer);
  EXPECT_EQ(DosSeek(file, 0), 0);
  EXPECT_EQ(DosRead(file, buffer, 4), 100);
  // The read also moves only its first half: the last two bytes of the buffer keep their dashes.
  EXPECT_EQ(std::string(buffer, 4), "WX--");
  ASSERT_EQ(DosClose(&file), 0);
  EXPECT_EQ(ReadFile("F.DAT"), "WX23456789");

  ResetFileOperations();
  // Armed for operation 1 and then reset. The erase below is operation 1 of the new count and
  // would fail if the fault had survived.
  FailFileOperation(1, kDeviceFault);
  ResetFileOperations();
  EXPECT_EQ(FileOperationsDone(), 0);
  EXPECT_EQ(DosErase("F.DAT"), 0) << "a reset forgets the fault";
}

// Root passes the system's permission checks, so the code 5 has to come from looking at the mode
// itself. A file without a write bit counts as read-only, and even 0400 and 0000 give the same
// answer.
TEST_F(FileServices, ReadOnlyAttributeRefusesOpeningAndErasingEvenForRoot) {
  struct {
    unsigned mode;
    int code;
  } const cases[] = {{0444, 5}, {0400, 5}, {0000, 5}, {0644, 0}, {0666, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    WriteFile("ADDON.CFG", "x", c.mode);
    DosFile file;
    EXPECT_EQ(DosOpen("addon.cfg", 1, &file), c.code);
    if (c.code == 0) {
      EXPECT_EQ(DosClose(&file), 0);
    }
    EXPECT_EQ(DosErase("addon.cfg"), c.code);
    EXPECT_EQ(Exists("ADDON.CFG"), c.code != 0);
    // A refused file is still there and has to go before the next mode is tried. Removing it
    // depends on the directory's permissions, not the file's. After a successful erase there is
    // nothing left to remove, and the result is ignored.
    unlink("ADDON.CFG");
  }
}

// Opening only to read needs no write permission, so a read-only file
// opens; the handle can only read.
TEST_F(FileServices, AReadOnlyFileOpensForReadingAndCannotBeWrittenThroughIt) {
  // The 0644 round shows that the refused write comes from how the handle was opened, not from the
  // file's mode.
  for (const unsigned mode : {0444u, 0644u}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    WriteFile("SUPERU.QZ", "AAAAABBBBB", mode);
    DosFile file;
    ASSERT_EQ(DosOpenForReading("superu.qz", 5, &file), 0);
    std::int64_t records = -1;
    EXPECT_EQ(DosFileSize(file, &records), 0);
    // 10 bytes in records of 5 make 2, and record 1 starts at byte 5, which is why BBBBB is read.
    EXPECT_EQ(records, 2);
    char record[5];
    EXPECT_EQ(DosSeek(file, 1), 0);
    EXPECT_EQ(DosRead(file, record, 1), 0);
    EXPECT_EQ(std::string(record, 5), "BBBBB");
    EXPECT_EQ(DosSeek(file, 0), 0);
    // Any failure will do here; the code is left open.
    EXPECT_NE(DosWrite(file, "CCCCC", 1), 0);
    EXPECT_EQ(DosClose(&file), 0);
    EXPECT_EQ(ReadFile("SUPERU.QZ"), "AAAAABBBBB");
    DosFile missing;
    EXPECT_EQ(DosOpenForReading("NONE.QZ", 5, &missing), 2);
    unlink("SUPERU.QZ");
  }
}

// A look at the directory holds a shared lock: it never sees a run halfway,
// and a run never starts while it looks.
TEST_F(FileServices, SharedLocksKeepOutTheExclusiveOneAndAreKeptOutByIt) {
  WriteFile("DOOM2.EXE", "game", 0444);
  DosFile first, second, exclusive;
  ASSERT_EQ(DosShareLock("doom2.exe", &first), 0) << "a read-only file is only read";
  ASSERT_EQ(DosShareLock("DOOM2.EXE", &second), 0) << "any number at once";
  EXPECT_EQ(DosLock("DOOM2.EXE", &exclusive), 5);
  EXPECT_EQ(DosUnlock(&first), 0);
  EXPECT_EQ(DosUnlock(&second), 0);
  // The exclusive lock opens the file for writing, so the file must be writable before that lock
  // can be granted.
  ASSERT_EQ(chmod("DOOM2.EXE", 0644), 0);
  ASSERT_EQ(DosLock("DOOM2.EXE", &exclusive), 0);
  // The other direction: while the exclusive lock is held, a shared one is refused with the same
  // 5.
  EXPECT_EQ(DosShareLock("DOOM2.EXE", &first), 5);
  EXPECT_EQ(DosUnlock(&exclusive), 0);
  EXPECT_EQ(DosShareLock("NONE.EXE", &first), 2);
}

// What a look tells without opening anything for writing matches what the
// open and the erase then do.
TEST_F(FileServices, LookingUpANameTellsWhatAnOpenAndAnEraseWouldDo) {
  WriteFile("PLAIN.CFG", "12345");
  WriteFile("KEPT.CFG", "123", 0444);
  ASSERT_TRUE(std::filesystem::create_directory("GAME.DIR"));
  // The open and erase columns are each used twice, for the probe and for the real call. A look
  // can succeed where these fail: KEPT.CFG and GAME.DIR are found with 0, yet opening or erasing
  // them is 5.
  const struct {
    const char* asked;
    int lookUp;
    const char* name;
    bool isFile;
    bool readOnly;
    std::int64_t size;
    int open;
    int erase;
  } cases[] = {
      {"plain.cfg", 0, "PLAIN.CFG", true, false, 5, 0, 0},
      {"kept.cfg", 0, "KEPT.CFG", true, true, 3, 5, 5},
      {"game.dir", 0, "GAME.DIR", false, false, 0, 5, 5},
      {"none.cfg", 2, "", false, false, 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    DosEntry entry;
    EXPECT_EQ(DosLookUp(c.asked, &entry), c.lookUp);
    // The entry gives the name as spelled on disk, not as asked, and an empty name when nothing
    // was found.
    EXPECT_STREQ(entry.name, c.name);
    EXPECT_EQ(entry.isFile, c.isFile);
    EXPECT_EQ(entry.readOnly, c.readOnly);
    EXPECT_EQ(entry.size, c.size);
    // The probes come before the real calls and must change nothing, or the open and erase below
    // would no longer meet the same file.
    EXPECT_EQ(DosProbeOpen(c.asked), c.open);
    EXPECT_EQ(DosProbeErase(c.asked), c.erase);
    DosFile file;
    const int opened = DosOpen(c.asked, 1, &file);
    EXPECT_EQ(opened, c.open) << "the probe foresaw the open";
    if (opened == 0) {
      EXPECT_EQ(DosClose(&file), 0);
    }
    EXPECT_EQ(DosErase(c.asked), c.erase) << "the probe foresaw the erase";
  }
}

// The 12 bytes hold two records of 5 and 2 bytes over. Positions and counts are in records, never
// in bytes.
TEST_F(FileServices, RecordsAreWholeAndAWritePastTheEndFillsTheGapWithZeros) {
  WriteFile("REC.DAT", "AAAAABBBBBCC");
  DosFile file;
  ASSERT_EQ(DosOpen("REC.DAT", 5, &file), 0);
  std::int64_t records = -1;
  EXPECT_EQ(DosFileSize(file, &records), 0);
  EXPECT_EQ(records, 2) << "the trailing bytes make no record";

  char record[5];
  EXPECT_EQ(DosSeek(file, 1), 0);
  EXPECT_EQ(DosRead(file, record, 1), 0);
  EXPECT_EQ(std::string(record, 5), "BBBBB");
  // The position is now byte 10, with only CC left, less than one record.
  EXPECT_EQ(DosRead(file, record, 1), 100) << "two bytes are a short read";

  // Record 4 starts at byte 20. The file ended at 12, so the write leaves bytes 12 to 19 as 8
  // zeros and a length of 25.
  EXPECT_EQ(DosSeek(file, 4), 0);
  EXPECT_EQ(DosWrite(file, "ZZZZZ", 1), 0);
  // A negative position is refused, and the handle can still be closed afterwards.
  EXPECT_EQ(DosSeek(file, -1), 5);
  EXPECT_EQ(DosClose(&file), 0);
  EXPECT_EQ(DosClose(&file), 6) << "a closed file is no handle";
  EXPECT_EQ(ReadFile("REC.DAT"), std::string("AAAAABBBBBCC") + std::string(8, '\0') + "ZZZZZ");
}

// A caller told 2 would take the file for absent, though nobody could look. So even a not-found
// error from the search itself has to come out as 5.
TEST_F(FileServices, ASearchThatCannotReadTheDirectoryIsAccessDeniedNeverNotFound) {
  WriteFile("SUPERU.QZ", "kept");
  for (const int err : {kAccessDeniedFault, kDeviceFault, kNotFoundFault, kTooManyOpenFiles, kOutOfMemory}) {
    SCOPED_TRACE(err);
    DosFile file;
    FailDirectorySearch(FileOperationsDone() + 1, err);
    // The name is asked in small letters while the file is in capitals: with the exact spelling
    // the search, and so the fault, would not be reached.
    EXPECT_EQ(DosOpen("superu.qz", 1, &file), 5);
    FailDirectorySearch(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosLock("superu.qz", &file), 5);
    FailDirectorySearch(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosErase("superu.qz"), 5);
    EXPECT_EQ(ReadFile("SUPERU.QZ"), "kept");
  }
}

TEST_F(FileServices, ALockKeepsOutEveryOtherLockUntilItIsGivenUp) {
  WriteFile("DOOM2.EXE", "game");
  WriteFile("RO.EXE", "game", 0444);
  DosFile lock;
  DosFile missing;
  EXPECT_EQ(DosLock("NONE.EXE", &missing), 2);
  EXPECT_EQ(DosLock("ro.exe", &missing), 5) << "locked as it would be opened, for writing";
  EXPECT_TRUE(Unopened(missing));
  // Counted after the refused locks above, so that the lock held next accounts for exactly one
  // more.
  const int descriptors = OpenDescriptors();
  ASSERT_EQ(DosLock("doom2.exe", &lock), 0);

  DosFile second;
  // POSIX record locks would not do here: they never conflict within one process, and closing any
  // descriptor of the file drops them.
  EXPECT_EQ(DosLock("DOOM2.EXE", &second), 5) << "from this process";
  EXPECT_TRUE(Unopened(second));
  // The child prints the code it got, and flushes it so that the parent can read it however the
  // child ends.
  const ChildResult other = RunInChild([] {
    DosFile theirs;
    std::printf("%d", DosLock("DOOM2.EXE", &theirs));
    std::fflush(stdout);
  });
  EXPECT_EQ(other.out, "5") << "from another process";
  EXPECT_EQ(OpenDescriptors(), descriptors + 1) << "a refused lock leaves nothing open";

  // Only other locks are kept out: the file is read and written as ever.
  DosFile file;
  ASSERT_EQ(DosOpen("DOOM2.EXE", 1, &file), 0);
  EXPECT_EQ(DosWrite(file, "G", 1), 0);
  EXPECT_EQ(DosClose(&file), 0);
  EXPECT_EQ(DosFlush(lock), 0);

  EXPECT_EQ(DosUnlock(&lock), 0);
  EXPECT_TRUE(Unopened(lock));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // Unlocking clears the handle, so a second unlock or a flush through it is 6, as for a closed
  // file.
  EXPECT_EQ(DosUnlock(&lock), 6) << "given up once";
  EXPECT_EQ(DosFlush(lock), 6);
  ASSERT_EQ(DosLock("DOOM2.EXE", &second), 0) << "free again";
  EXPECT_EQ(DosUnlock(&second), 0);
  EXPECT_EQ(ReadFile("DOOM2.EXE"), "Game");
}

// The cause is not passed on: even a short transfer, which a read reports as 100, is 101 here.
TEST_F(FileServices, AFlushFailsAs101WhateverTheCause) {
  WriteFile("DOOM2.EXE", "game");
  DosFile lock;
  ASSERT_EQ(DosLock("DOOM2.EXE", &lock), 0);
  for (const int err : {kDeviceFault, kDiskFull, kWriteProtected, kInvalidArgument, kAccessDeniedFault,
                        kShortTransfer}) {
    SCOPED_TRACE(err);
    FailFileOperation(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosFlush(lock), 101);
  }
  // The failed flushes did not cost the lock, which is still there to be given up.
  EXPECT_EQ(DosUnlock(&lock), 0);
}

// The status 42 tells the parent that the call was really made; a child that got past it would end
// otherwise.
void EndHere() { _exit(42); }

TEST_F(FileServices, TheLogKeepsEachOperationInOrderAndACallComesRightAfterItsOperation) {
  WriteFile("F.DAT", "0123456789");
  DosFile file;
  DosFile lock;
  // Opened before logging starts, so it takes number 1 in the count but leaves an empty entry in
  // the log.
  ASSERT_EQ(DosOpen("F.DAT", 1, &file), 0);
  LogFileOperations();
  ASSERT_EQ(DosLock("f.dat", &lock), 0);
  ASSERT_EQ(DosSeek(file, 1), 0);
  ASSERT_EQ(DosWrite(file, "x", 1), 0);
  ASSERT_EQ(DosFlush(lock), 0);
  ASSERT_EQ(DosClose(&file), 0);
  ASSERT_EQ(DosUnlock(&lock), 0);
  // The log keeps the first 15 characters of a name, so this one ends at "a-name-longer-t". Names
  // are kept as asked: f.dat stays in small letters although the file is F.DAT.
  EXPECT_EQ(DosErase("a-name-longer-than-fifteen.bytes"), 2);

  const struct {
    FileOperation operation;
    const char* name;
  } expected[] = {{FileOperation::None, ""},   {FileOperation::Lock, "f.dat"},  {FileOperation::Seek, ""},
                  {FileOperation::Write, ""},  {FileOperation::Flush, ""},      {FileOperation::Close, ""},
                  {FileOperation::Unlock, ""}, {FileOperation::Erase, "a-name-longer-t"}};
  ASSERT_EQ(FileOperationsDone(), 8);
  for (long nth = 1; nth <= 8; ++nth) {
    SCOPED_TRACE(nth);
    EXPECT_EQ(LoggedOperation(nth).operation, expected[nth - 1].operation);
    EXPECT_STREQ(LoggedOperation(nth).name, expected[nth - 1].name);
  }
  // Asking past the last operation gives None, as an unlogged one does.
  EXPECT_EQ(LoggedOperation(9).operation, FileOperation::None);
  ResetFileOperations();
  EXPECT_EQ(LoggedOperation(2).operation, FileOperation::None) << "a reset empties the log";
  ASSERT_EQ(DosErase("none"), 2);
  EXPECT_EQ(LoggedOperation(1).operation, FileOperation::None) << "and stops it";

  // The call comes once its operation's work is done, before the next.
  const ChildResult child = RunInChild([] {
    ResetFileOperations();
    // Counting from the reset, the open is 1 and the first write 2. The process ends right after
    // ab is written, so cd never reaches the file.
    CallAfterFileOperation(2, EndHere);
    DosFile f;
    if (DosOpen("F.DAT", 1, &f) != 0) return;
    static_cast<void>(DosWrite(f, "ab", 2));
    static_cast<void>(DosWrite(f, "cd", 2));
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 42);
  EXPECT_EQ(ReadFile("F.DAT"), "ab23456789");
}

// Writes straight to the descriptor, since text left in the stdio buffer would be lost when the
// stop ends the process.
void WriteHookMark() { static_cast<void>(write(STDOUT_FILENO, "[hook]", 6)); }
// A hook that itself stops. The second stop must not run the hook again, or the two would call
// each other without end.
void StopAgain() { RunTimeStop(7, "the hook", nullptr); }

// The code is padded to three digits and the line ends in CR LF. With no file name, the place is
// followed directly by the full stop.
TEST(RunTimeStop, WritesItsLineThenRunsTheHookThenEndsWithTheCode) {
  struct {
    int code;
    const char* place;
    const char* file;
    void (*hook)();
    int status;
    const char* out;
  } const cases[] = {
      {2, "ApplyUndoPatch opening", "DOOM2.EXE", nullptr, 2,
       "Runtime error 002 at ApplyUndoPatch opening DOOM2.EXE.\r\n"},
      {101, "ApplyUndoPatch writing", "DOOM2.EXE", WriteHookMark, 101,
       "Runtime error 101 at ApplyUndoPatch writing DOOM2.EXE.\r\n[hook]"},
      {5, "somewhere", nullptr, StopAgain, 7,
       "Runtime error 005 at somewhere.\r\nRuntime error 007 at the hook.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const ChildResult child = RunInChild([&c] {
      // This text must be missing from the output: the stop ends the process without flushing what
      // stdio still holds.
      std::printf("buffered, never flushed");
      SetRunTimeStopHook(c.hook);
      RunTimeStop(c.code, c.place, c.file);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(child.out, c.out);
  }
}

}  // namespace
