#include "files/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "files/fault_injection.h"
#include "files/run_time_stop.h"
#include "test_support.h"

namespace {

std::string Contents(const char* name) {
  DosFile file;
  if (DosOpen(name, 1, &file) != 0) return "<not opened>";
  std::int64_t size = 0;
  EXPECT_EQ(DosFileSize(file, &size), 0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(DosRead(file, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(DosClose(&file), 0);
  return bytes;
}

class FileServices : public ::testing::Test {
 protected:
  void SetUp() override { ResetFileOperations(); }
  void TearDown() override { ResetFileOperations(); }
  ScratchDir dir_;
};

// The DOS code of each operation for each errno it may meet.
struct ErrnoCase {
  const char* label;
  int errnoValue;
  int open, size, seek, read, write, close, erase;
};

const ErrnoCase kErrnoCases[] = {
    {"ENOENT", ENOENT, 2, 2, 2, 2, 2, 2, 2},
    {"ENOTDIR", ENOTDIR, 3, 3, 3, 3, 3, 3, 3},
    {"ELOOP", ELOOP, 3, 3, 3, 3, 3, 3, 3},
    {"ENAMETOOLONG", ENAMETOOLONG, 3, 3, 3, 3, 3, 3, 3},
    {"EMFILE", EMFILE, 4, 4, 4, 4, 4, 4, 4},
    {"ENFILE", ENFILE, 4, 4, 4, 4, 4, 4, 4},
    {"EACCES", EACCES, 5, 5, 5, 5, 5, 5, 5},
    {"EPERM", EPERM, 5, 5, 5, 5, 5, 5, 5},
    {"EISDIR", EISDIR, 5, 5, 5, 5, 5, 5, 5},
    {"EROFS", EROFS, 5, 5, 5, 5, 5, 5, 5},
    {"EBUSY", EBUSY, 5, 5, 5, 5, 5, 5, 5},
    {"ETXTBSY", ETXTBSY, 5, 5, 5, 5, 5, 5, 5},
    {"EBADF", EBADF, 6, 6, 6, 6, 6, 6, 6},
    {"EIO", EIO, 5, 100, 5, 100, 101, 101, 5},
    {"ENOSPC", ENOSPC, 5, 100, 5, 100, 101, 101, 5},
    {"EDQUOT", EDQUOT, 5, 100, 5, 100, 101, 101, 5},
    {"EINVAL", EINVAL, 5, 100, 5, 100, 101, 101, 5},
    {"short transfer", kShortTransfer, 5, 100, 5, 100, 101, 101, 5},
};

TEST_F(FileServices, MapsEachErrnoToTheDosCodeOfTheFailingOperation) {
  WriteFile("F.DAT", "0123456789");
  for (const ErrnoCase& c : kErrnoCases) {
    SCOPED_TRACE(c.label);
    const auto failNext = [&c] { FailFileOperation(FileOperationsDone() + 1, c.errnoValue); };
    char buffer[4] = {};
    DosFile file;

    failNext();
    EXPECT_EQ(DosOpen("F.DAT", 1, &file), c.open);
    EXPECT_EQ(file.fd, -1);

    ASSERT_EQ(DosOpen("F.DAT", 1, &file), 0);
    std::int64_t size = 0;
    failNext();
    EXPECT_EQ(DosFileSize(file, &size), c.size);
    failNext();
    EXPECT_EQ(DosSeek(file, 2), c.seek);
    failNext();
    EXPECT_EQ(DosRead(file, buffer, 4), c.read);
    failNext();
    EXPECT_EQ(DosWrite(file, "abcd", 4), c.write);
    const int descriptors = OpenDescriptors();
    failNext();
    EXPECT_EQ(DosClose(&file), c.close);
    EXPECT_EQ(OpenDescriptors(), descriptors - 1) << "a failed close still releases the file";

    failNext();
    EXPECT_EQ(DosErase("F.DAT"), c.erase);
    ASSERT_TRUE(Exists("F.DAT"));
  }
}

TEST_F(FileServices, FaultSeamCountsEveryOperationAndFailsOnlyTheChosenOne) {
  WriteFile("F.DAT", "0123456789");
  DosFile file;
  DosFile missing;
  EXPECT_EQ(DosOpen("NONE.DAT", 1, &missing), 2);
  ASSERT_EQ(DosOpen("F.DAT", 1, &file), 0);
  EXPECT_EQ(FileOperationsDone(), 2) << "a failed operation counts too";

  FailFileOperation(4, EIO);
  EXPECT_EQ(DosSeek(file, 0), 0);
  EXPECT_EQ(DosWrite(file, "ab", 2), 101);
  EXPECT_EQ(DosWrite(file, "ab", 2), 0) << "the fault fires once";
  EXPECT_EQ(FileOperationsDone(), 5);

  // A short transfer really moves the first half.
  FailFileOperation(FileOperationsDone() + 2, kShortTransfer);
  EXPECT_EQ(DosSeek(file, 0), 0);
  EXPECT_EQ(DosWrite(file, "WXYZ", 4), 101);
  char buffer[4] = {'-', '-', '-', '-'};
  FailFileOperation(FileOperationsDone() + 2, kShortTransfer);
  EXPECT_EQ(DosSeek(file, 0), 0);
  EXPECT_EQ(DosRead(file, buffer, 4), 100);
  EXPECT_EQ(std::string(buffer, 4), "WX--");
  ASSERT_EQ(DosClose(&file), 0);
  EXPECT_EQ(ReadFile("F.DAT"), "WX23456789");

  ResetFileOperations();
  FailFileOperation(1, EIO);
  ResetFileOperations();
  EXPECT_EQ(FileOperationsDone(), 0);
  EXPECT_EQ(DosErase("F.DAT"), 0) << "a reset forgets the fault";
}

struct CaseMatch {
  const char* label;
  std::vector<const char*> entries;
  const char* asked;
  const char* found;  // null: none
};

TEST_F(FileServices, MatchesNamesWithoutRegardToAsciiCase) {
  const CaseMatch cases[] = {
      {"lower finds upper", {"SUPERU.QZ"}, "superu.qz", "SUPERU.QZ"},
      {"upper finds lower", {"doom2.exe"}, "DOOM2.EXE", "doom2.exe"},
      {"exact name wins", {"doom2.exe", "DOOM2.EXE", "Doom2.Exe"}, "DOOM2.EXE", "DOOM2.EXE"},
      {"else the byte-wise smallest", {"dOOM2.EXE", "doom2.EXE", "Doom2.exe"}, "doom2.exe", "Doom2.exe"},
      {"whole name only", {"superu.qz.old", "xsuperu.qz", "superu.q"}, "superu.qz", nullptr},
      {"only ASCII letters fold", {"\xe9t\xe9.qz"}, "\xc9T\xc9.QZ", nullptr},
  };
  for (const CaseMatch& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir inner;
    for (const char* entry : c.entries) WriteFile(entry, entry);
    if (c.found == nullptr) {
      DosFile file;
      EXPECT_EQ(DosOpen(c.asked, 1, &file), 2);
      EXPECT_EQ(DosErase(c.asked), 2);
      EXPECT_EQ(Entries().size(), c.entries.size());
      continue;
    }
    EXPECT_EQ(Contents(c.asked), c.found);
    EXPECT_EQ(DosErase(c.asked), 0);
    EXPECT_FALSE(Exists(c.found));
    EXPECT_EQ(Entries().size(), c.entries.size() - 1) << "only the match is erased";
  }
}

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
    unlink("ADDON.CFG");
  }
}

TEST_F(FileServices, OnlyRegularFilesAreOpenedAndLinksToThemAreFollowed) {
  ASSERT_EQ(mkdir("GAME.DIR", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE.QZ", 0644), 0);
  ASSERT_EQ(symlink("/dev/null", "NULL.DEV"), 0);
  ASSERT_EQ(symlink("gone", "DANGLING.LNK"), 0);
  WriteFile("target", "abc");
  ASSERT_EQ(symlink("target", "LINK.EXE"), 0);

  const ChildResult opened = RunInChild([] {
    DosFile file;
    const int codes[] = {DosOpen("game.dir", 1, &file), DosOpen("pipe.qz", 1, &file),
                         DosOpen("null.dev", 1, &file), DosOpen("dangling.lnk", 1, &file)};
    for (int code : codes) std::printf("%d ", code);
    std::fflush(stdout);
  });
  EXPECT_TRUE(opened.exited) << "an open hung";
  EXPECT_EQ(opened.out, "5 5 5 2 ");

  DosFile file;
  ASSERT_EQ(DosOpen("link.exe", 1, &file), 0);
  EXPECT_EQ(DosWrite(file, "X", 1), 0);
  EXPECT_EQ(DosClose(&file), 0);
  EXPECT_EQ(ReadFile("target"), "Xbc");

  EXPECT_EQ(DosErase("game.dir"), 5);
  EXPECT_EQ(DosErase("pipe.qz"), 5);
  EXPECT_EQ(DosErase("link.exe"), 0);
  EXPECT_EQ(DosErase("dangling.lnk"), 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"GAME.DIR", "NULL.DEV", "PIPE.QZ", "target"}))
      << "an erased link takes nothing else with it";
}

TEST_F(FileServices, NamesThatAreNotPlainNeverReachOutsideTheDirectory) {
  WriteFile("outside.txt", "keep");
  ASSERT_EQ(mkdir("work", 0755), 0);
  ASSERT_EQ(mkdir("work/sub", 0755), 0);
  WriteFile("work/sub/inner.txt", "keep");
  ASSERT_EQ(chdir("work"), 0);
  const std::string longName(300, 'a');
  const std::string absolute = dir_.path() + "/outside.txt";
  for (const char* name : {"", ".", "..", "../outside.txt", "sub/inner.txt", "sub", absolute.c_str(),
                           longName.c_str()}) {
    SCOPED_TRACE(name);
    DosFile file;
    EXPECT_EQ(DosOpen(name, 1, &file), name == std::string("sub") ? 5 : 3);
    EXPECT_EQ(DosErase(name), name == std::string("sub") ? 5 : 3);
  }
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(ReadFile("outside.txt"), "keep");
  EXPECT_EQ(ReadFile("work/sub/inner.txt"), "keep");
}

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
  EXPECT_EQ(DosRead(file, record, 1), 100) << "two bytes are a short read";

  EXPECT_EQ(DosSeek(file, 4), 0);
  EXPECT_EQ(DosWrite(file, "ZZZZZ", 1), 0);
  EXPECT_EQ(DosSeek(file, -1), 5);
  EXPECT_EQ(DosClose(&file), 0);
  EXPECT_EQ(DosClose(&file), 6) << "a closed file is no handle";
  EXPECT_EQ(ReadFile("REC.DAT"), std::string("AAAAABBBBBCC") + std::string(8, '\0') + "ZZZZZ");
}

TEST_F(FileServices, ASearchThatCannotReadTheDirectoryIsAccessDeniedNeverNotFound) {
  WriteFile("SUPERU.QZ", "kept");
  for (const int err : {EACCES, EIO, ENOENT, EMFILE, ENOMEM}) {
    SCOPED_TRACE(err);
    DosFile file;
    FailDirectorySearch(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosOpen("superu.qz", 1, &file), 5);
    FailDirectorySearch(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosLock("superu.qz", &file), 5);
    FailDirectorySearch(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosErase("superu.qz"), 5);
    EXPECT_EQ(ReadFile("SUPERU.QZ"), "kept");
  }
  DosFile file;
  FailDirectorySearch(FileOperationsDone() + 1, EIO);
  EXPECT_EQ(DosOpen("SUPERU.QZ", 1, &file), 0) << "a name found as spelled needs no search";
  EXPECT_EQ(DosClose(&file), 0);
}

TEST_F(FileServices, ALockKeepsOutEveryOtherLockUntilItIsGivenUp) {
  WriteFile("DOOM2.EXE", "game");
  WriteFile("RO.EXE", "game", 0444);
  DosFile lock;
  DosFile missing;
  EXPECT_EQ(DosLock("NONE.EXE", &missing), 2);
  EXPECT_EQ(DosLock("ro.exe", &missing), 5) << "locked as it would be opened, for writing";
  EXPECT_EQ(missing.fd, -1);
  const int descriptors = OpenDescriptors();
  ASSERT_EQ(DosLock("doom2.exe", &lock), 0);

  DosFile second;
  EXPECT_EQ(DosLock("DOOM2.EXE", &second), 5) << "from this process";
  EXPECT_EQ(second.fd, -1);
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
  EXPECT_EQ(lock.fd, -1);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(DosUnlock(&lock), 6) << "given up once";
  EXPECT_EQ(DosFlush(lock), 6);
  ASSERT_EQ(DosLock("DOOM2.EXE", &second), 0) << "free again";
  EXPECT_EQ(DosUnlock(&second), 0);
  EXPECT_EQ(ReadFile("DOOM2.EXE"), "Game");
}

TEST_F(FileServices, AFlushFailsAs101WhateverTheCause) {
  WriteFile("DOOM2.EXE", "game");
  DosFile lock;
  ASSERT_EQ(DosLock("DOOM2.EXE", &lock), 0);
  for (const int err : {EIO, ENOSPC, EROFS, EINVAL, EACCES, kShortTransfer}) {
    SCOPED_TRACE(err);
    FailFileOperation(FileOperationsDone() + 1, err);
    EXPECT_EQ(DosFlush(lock), 101);
  }
  EXPECT_EQ(DosUnlock(&lock), 0);
}

void EndHere() { _exit(42); }

TEST_F(FileServices, TheLogKeepsEachOperationInOrderAndACallComesRightAfterItsOperation) {
  WriteFile("F.DAT", "0123456789");
  DosFile file;
  DosFile lock;
  ASSERT_EQ(DosOpen("F.DAT", 1, &file), 0);
  LogFileOperations();
  ASSERT_EQ(DosLock("f.dat", &lock), 0);
  ASSERT_EQ(DosSeek(file, 1), 0);
  ASSERT_EQ(DosWrite(file, "x", 1), 0);
  ASSERT_EQ(DosFlush(lock), 0);
  ASSERT_EQ(DosClose(&file), 0);
  ASSERT_EQ(DosUnlock(&lock), 0);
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
  EXPECT_EQ(LoggedOperation(9).operation, FileOperation::None);
  ResetFileOperations();
  EXPECT_EQ(LoggedOperation(2).operation, FileOperation::None) << "a reset empties the log";
  ASSERT_EQ(DosErase("none"), 2);
  EXPECT_EQ(LoggedOperation(1).operation, FileOperation::None) << "and stops it";

  // The call comes once its operation's work is done, before the next.
  const ChildResult child = RunInChild([] {
    ResetFileOperations();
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

void WriteHookMark() { static_cast<void>(write(STDOUT_FILENO, "[hook]", 6)); }
void StopAgain() { RunTimeStop(7, "the hook", nullptr); }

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
