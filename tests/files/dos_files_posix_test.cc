// The file services' POSIX rules: errno values, names matched without
// regard to ASCII case, only regular files, only plain names.

#include "files/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "dos_files_fixture.h"
#include "files/fault_injection.h"
#include "support/test_support.h"

namespace {

// The columns after the errno follow FaultCase: open, size, seek, read, write, close, erase. Down
// to EBADF a row gives one code whichever operation fails. From EIO on the code depends on the
// operation: 5 for open, seek and erase, 100 for size and read, 101 for write and close. So EIO
// met by a read is 100, and the same EIO met by a write is 101.
const FaultCase kErrnoCases[] = {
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

// F.DAT is written once and serves every row: the erase that ends a row is itself made to fail, so
// the file is still there for the next.
TEST_F(FileServices, MapsEachErrnoToTheDosCodeOfTheFailingOperation) {
  ExpectEachFaultMapped(kErrnoCases);
}

// One directory listing, the name asked for and the entry that should answer to it.
struct CaseMatch {
  const char* label;
  std::vector<const char*> entries;
  const char* asked;
  const char* found;  // null: none
};

// Each file holds its own name as its contents, so reading through the asked name tells which
// entry was chosen.
TEST_F(FileServices, MatchesNamesWithoutRegardToAsciiCase) {
  // With no exact match the bytes decide: D (0x44) sorts before d (0x64), so Doom2.exe wins over
  // dOOM2.EXE and doom2.EXE. In the last row 0xC9 and 0xE9 differ by 0x20, just as ASCII capitals
  // and small letters do, yet they must stay different names.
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
    // A directory of its own keeps one case's leftovers out of the next case's count.
    ScratchDir inner;
    for (const char* entry : c.entries) WriteFile(entry, entry);
    // Without a match both services answer 2, and the count shows that no near miss was erased.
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

TEST_F(FileServices, ANameFoundAsSpelledNeedsNoDirectorySearch) {
  WriteFile("SUPERU.QZ", "kept");
  DosFile file;
  // The fault lies in wait in the search of the next operation. The open succeeds because the name
  // exists as spelled and the search is never reached. It is armed afresh for the erase, whose
  // number is higher by then.
  FailDirectorySearch(FileOperationsDone() + 1, EIO);
  EXPECT_EQ(DosOpen("SUPERU.QZ", 1, &file), 0);
  EXPECT_EQ(DosClose(&file), 0);
  FailDirectorySearch(FileOperationsDone() + 1, EIO);
  EXPECT_EQ(DosErase("SUPERU.QZ"), 0);
}

TEST_F(FileServices, OnlyRegularFilesAreOpenedAndLinksToThemAreFollowed) {
  ASSERT_EQ(mkdir("GAME.DIR", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE.QZ", 0644), 0);
  ASSERT_EQ(symlink("/dev/null", "NULL.DEV"), 0);
  ASSERT_EQ(symlink("gone", "DANGLING.LNK"), 0);
  WriteFile("target", "abc");
  ASSERT_EQ(symlink("target", "LINK.EXE"), 0);

  // Opening a fifo can block until its other end is opened, so the opens run in a child, where a
  // hang shows as a child that did not exit instead of stopping the whole test run.
  const ChildResult opened = RunInChild([] {
    DosFile file;
    const int codes[] = {DosOpen("game.dir", 1, &file), DosOpen("pipe.qz", 1, &file),
                         DosOpen("null.dev", 1, &file), DosOpen("dangling.lnk", 1, &file)};
    for (int code : codes) std::printf("%d ", code);
    std::fflush(stdout);
  });
  EXPECT_TRUE(opened.exited) << "an open hung";
  // The directory, the fifo and the device behind a link are there but refused, hence 5. The link
  // to nothing counts as not found, hence 2.
  EXPECT_EQ(opened.out, "5 5 5 2 ");

  DosFile file;
  ASSERT_EQ(DosOpen("link.exe", 1, &file), 0);
  EXPECT_EQ(DosWrite(file, "X", 1), 0);
  EXPECT_EQ(DosClose(&file), 0);
  // The write went through the link: X replaced the first byte of abc in the target.
  EXPECT_EQ(ReadFile("target"), "Xbc");

  // Erasing works on the entry itself and follows no link. So the dangling link, which could not
  // be opened, can be erased, and target outlives LINK.EXE.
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
  // From inside work, the relative and absolute names of outside.txt both lead to a real file, so
  // a service that followed them would succeed and be noticed.
  ASSERT_EQ(chdir("work"), 0);
  // 300 bytes is more than the 255 that common file systems allow in one name.
  const std::string longName(300, 'a');
  const std::string absolute = dir_.Path().string() + "/outside.txt";
  for (const char* name : {"", ".", "..", "../outside.txt", "sub/inner.txt", "sub", absolute.c_str(),
                           longName.c_str()}) {
    SCOPED_TRACE(name);
    DosFile file;
    // Only "sub" is a plain name: it gets as far as the directory it names and is refused with 5.
    // The others, the empty name among them, are 3.
    EXPECT_EQ(DosOpen(name, 1, &file), name == std::string("sub") ? 5 : 3);
    EXPECT_EQ(DosErase(name), name == std::string("sub") ? 5 : 3);
  }
  // Back to the scratch directory, since the paths read below are relative to it.
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(ReadFile("outside.txt"), "keep");
  EXPECT_EQ(ReadFile("work/sub/inner.txt"), "keep");
}

// A signal caught during a call (a resize of the terminal, say) can cut it
// short on a network or user-space file system: every service then makes
// the call again and ends as it would have, the case-blind search
// included, and nothing is done twice.
TEST_F(FileServices, EveryServiceEndsAsUsualWhenItsSystemCallsAreInterrupted) {
  WriteFile("DOOM2.EXE", "..........");
  WriteFile("SUPERU.QZ", "AAAAABBBBB", 0444);
  WriteFile("QZ.CFG", "x");
  // Taken before anything is opened, to be compared once all handles are closed again.
  const int descriptors = OpenDescriptors();
  ResetFileOperations();
  InterruptSystemCalls();

  DosFile lock;
  ASSERT_EQ(DosLock("DOOM2.EXE", &lock), 0);
  DosFile exe;
  ASSERT_EQ(DosOpen("DOOM2.EXE", 1, &exe), 0);
  DosFile patch;
  // Records of 5 bytes: the 10-byte file counts as 2, and reading 2 of them fills the whole
  // buffer.
  ASSERT_EQ(DosOpenForReading("superu.qz", 5, &patch), 0);
  std::int64_t records = -1;
  EXPECT_EQ(DosFileSize(patch, &records), 0);
  EXPECT_EQ(records, 2);
  char record[10];
  EXPECT_EQ(DosRead(patch, record, 2), 0);
  EXPECT_EQ(std::string(record, 10), "AAAAABBBBB");
  // The record size here is 1, so this is byte offset 3. A write wrongly done twice would leave
  // two x's in the file.
  EXPECT_EQ(DosSeek(exe, 3), 0);
  EXPECT_EQ(DosWrite(exe, "x", 1), 0);
  EXPECT_EQ(DosClose(&patch), 0);
  EXPECT_EQ(DosClose(&exe), 0);
  EXPECT_EQ(DosFlush(lock), 0);
  EXPECT_EQ(DosErase("qz.cfg"), 0);
  EXPECT_EQ(DosErase("superu.qz"), 5) << "read-only";
  EXPECT_EQ(DosErase("none.qz"), 2);
  EXPECT_EQ(DosUnlock(&lock), 0);

  // Proves that the calls really were interrupted; with no interrupts the checks above would say
  // nothing about repeating them.
  EXPECT_GT(SystemCallInterrupts(), 20);
  ResetFileOperations();
  EXPECT_EQ(ReadFile("DOOM2.EXE"), "...x......");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOM2.EXE", "SUPERU.QZ"}));
  EXPECT_EQ(OpenDescriptors(), descriptors) << "an interrupted close closed its file";
}

// Names in capitals are found by reading the directory; while a lock is
// held it is read once, and the erases made meanwhile are kept in what was
// read, so a second name of another case takes the erased one's place.
TEST_F(FileServices, WhileALockIsHeldTheDirectoryIsReadAtMostOnce) {
  WriteFile("DOOM2.EXE", "game");
  for (const char* name : {"SUPERU.QZ", "SuperU.qz", "QZ.CFG", "README.TXT"}) WriteFile(name, name);
  ResetFileOperations();
  DosFile lock;
  ASSERT_EQ(DosLock("doom2.exe", &lock), 0);
  // SUPERU.QZ goes first, as U sorts before u, then SuperU.qz. The third erase finds neither, so
  // an erased name must not linger in what was read.
  EXPECT_EQ(DosErase("superu.qz"), 0);
  EXPECT_EQ(DosErase("superu.qz"), 0) << "the other spelling";
  EXPECT_EQ(DosErase("superu.qz"), 2);
  DosFile file;
  ASSERT_EQ(DosOpenForReading("qz.cfg", 1, &file), 0);
  EXPECT_EQ(DosClose(&file), 0);
  EXPECT_EQ(DosErase("none.qz"), 2);
  // One read served the lock, the erases, the open and the names not found.
  EXPECT_EQ(DirectoryReads(), 1);
  EXPECT_EQ(DosUnlock(&lock), 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOM2.EXE", "QZ.CFG", "README.TXT"}));

  // Without a lock nothing says the directory stays as read.
  WriteFile("Superu.QZ", "late");
  // Superu.QZ was made after the unlock, so only a fresh read can find it. This erase and the next
  // one each read the directory, which takes the count from 1 to 3.
  EXPECT_EQ(DosErase("superu.qz"), 0);
  EXPECT_EQ(DosErase("none.qz"), 2);
  EXPECT_EQ(DirectoryReads(), 3);
}

}  // namespace
