// The undo patch files hold the only copy of the bytes the add-on
// replaced. These tests hold the rules that keep that copy until the bytes
// are in DOOM2.EXE on the disk: only a missing undo file is skipped, any
// other that cannot be opened stops the run, a read-only one is applied and
// kept, the executable is flushed before the first erase, and one run at a
// time.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/dos_files.h"
#include "files/fault_injection.h"
#include "game_fixture.h"
#include "operation_log.h"
#include "support/system_errors.h"
#include "support/test_support.h"
#include "support/stop_line.h"
#include "uninstall/uninstall_run.h"

namespace {

using game_fixture::Installed;
using game_fixture::MakeGame;
using game_fixture::PatchBytes;
using game_fixture::Remaining;
using game_fixture::Restored;

// Runs a clean RunUninstall on a fresh game with the log on, and keeps
// what it did. The numbers hold for every run on the same layout up to
// the first difference a fault makes.
struct CleanRun {
  std::vector<LoggedFileOperation> operations;  // [0] is operation 1
  long Find(FileOperation operation, const char* name, int occurrence = 0) const {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      const LoggedFileOperation& entry = operations[i];
      if (entry.operation == operation && (name == nullptr || std::string(entry.name) == name) &&
          occurrence-- == 0)
        return static_cast<long>(i) + 1;
    }
    ADD_FAILURE() << "no such operation in a clean run";
    return 0;
  }
  std::vector<long> All(FileOperation operation) const {
    std::vector<long> found;
    for (std::size_t i = 0; i < operations.size(); ++i)
      if (operations[i].operation == operation) found.push_back(static_cast<long>(i) + 1);
    return found;
  }
};

CleanRun RecordCleanRun() {
  MakeGame();
  ResetFileOperations();
  LogFileOperations();
  RunUninstall();
  CleanRun run;
  for (long nth = 1; nth <= FileOperationsDone(); ++nth) run.operations.push_back(LoggedOperation(nth));
  ResetFileOperations();
  EXPECT_EQ(ReadFile("DOOM2.EXE"), Restored(-1));
  EXPECT_TRUE(Remaining().empty());
  return run;
}

enum class Cause { Missing, ReadOnly, TestOpenFails, TestCloseFails, UnreadableDirectory };

// Each undo file in turn missing, read-only or failing its test open: a
// missing one is skipped and the run ends normally; a read-only one is
// applied and kept, with those after it; any other failure stops the run
// before anything is erased, with what came before applied, and the next
// run, the cause gone, is exact.
TEST(UndoFiles, OneThatIsMissingReadOnlyOrCannotBeOpenedNeverEndsInWrongBytes) {
  const struct {
    const char* label;
    Cause cause;
    int fault;
    int status;  // 0: the run ends normally
  } cases[] = {
      {"missing", Cause::Missing, 0, 0},
      {"read-only", Cause::ReadOnly, 0, 0},
      {"too many open files at the test open", Cause::TestOpenFails, kTooManyOpenFiles, 4},
      {"access denied at the test open", Cause::TestOpenFails, kAccessDeniedFault, 5},
      {"an I/O error at the test open", Cause::TestOpenFails, kDeviceFault, 5},
      {"too many open files at the test close", Cause::TestCloseFails, kTooManyOpenFiles, 4},
      {"an I/O error at the test close", Cause::TestCloseFails, kDeviceFault, 101},
      // The file is named in capitals, so that only a search finds it.
      {"a directory that cannot be read", Cause::UnreadableDirectory, kAccessDeniedFault, 5},
      {"a directory that fails with an I/O error when read", Cause::UnreadableDirectory, kDeviceFault, 5},
      {"a directory read as if it were gone", Cause::UnreadableDirectory, kNotFoundFault, 5},
  };
  // Windows makes a child by running the test again up to it: the first,
  // a middle and the last file there, all seven elsewhere.
#ifdef _WIN32
  const int files[] = {0, 3, 6};
#else
  const int files[] = {0, 1, 2, 3, 4, 5, 6};
#endif
  ScratchDir dir;
  const CleanRun clean = RecordCleanRun();
  for (const auto& c : cases) {
    for (const int k : files) {
      const char* name = UndoPatchList[k];
      SCOPED_TRACE(testing::Message() << c.label << ", " << name);
      MakeGame();
      // The test open is the first open of the file; the close follows it.
      const long testOpen = clean.Find(FileOperation::Open, name);
      std::string onDisk = name;
      switch (c.cause) {
        case Cause::Missing:
          ASSERT_EQ(unlink(name), 0);
          break;
        case Cause::ReadOnly:
          ASSERT_EQ(chmod(name, 0444), 0);
          break;
        case Cause::TestOpenFails:
        case Cause::TestCloseFails:
          break;
        case Cause::UnreadableDirectory:
          onDisk = game_fixture::Upper(name);
          // Written anew rather than renamed: wine takes a rename that
          // changes only the case for one that changes nothing.
          ASSERT_EQ(unlink(name), 0);
          WriteFile(onDisk, PatchBytes(k));
          break;
      }

      const ChildResult first = RunInChild([&] {
        ResetFileOperations();
        if (c.cause == Cause::TestOpenFails) FailFileOperation(testOpen, c.fault);
        if (c.cause == Cause::TestCloseFails) FailFileOperation(testOpen + 1, c.fault);
        if (c.cause == Cause::UnreadableDirectory) FailDirectorySearch(testOpen, c.fault);
        RunUninstall();
      });

      ASSERT_TRUE(first.exited);
      EXPECT_EQ(first.status, c.status);
      if (c.status != 0) {
        EXPECT_EQ(first.out, StopLine(c.status, "ApplyUndoPatch testing", name));
        EXPECT_EQ(Remaining().size(), 27u) << "nothing is erased";
        std::string applied = Installed();
        for (int j = 0; j < k; ++j) game_fixture::Apply(j, &applied);
        EXPECT_EQ(ReadFile("DOOM2.EXE"), applied) << "the files before it are applied";
      } else if (c.cause == Cause::Missing) {
        EXPECT_EQ(first.out, "");
        EXPECT_EQ(ReadFile("DOOM2.EXE"), Restored(k)) << "all but its bytes restored";
        EXPECT_TRUE(Remaining().empty());
      } else {
        EXPECT_EQ(ReadFile("DOOM2.EXE"), Restored(-1)) << "restored in one run";
        EXPECT_EQ(ReadFile(name), PatchBytes(k));
        EXPECT_EQ(Remaining(), game_fixture::UndoFilesFrom(k)) << "it stays, and the undo files after it";
      }

      // The cause gone, the next run finishes the work and is exact.
      if (c.cause == Cause::ReadOnly) {
        ASSERT_EQ(chmod(name, 0644), 0);
      }
      const ChildResult rerun = RunInChild([] {
        ResetFileOperations();
        RunUninstall();
      });
      EXPECT_TRUE(rerun.exited);
      EXPECT_EQ(rerun.status, 0);
      EXPECT_EQ(ReadFile("DOOM2.EXE"), c.cause == Cause::Missing ? Restored(k) : Restored(-1));
      EXPECT_FALSE(Exists(onDisk));
      EXPECT_TRUE(Remaining().empty());
    }
  }
}

TEST(Flush, TheExecutableIsWrittenThroughAfterTheLastWriteAndBeforeTheFirstErase) {
  ScratchDir dir;
  const CleanRun run = RecordCleanRun();
  const std::vector<long> writes = run.All(FileOperation::Write);
  const std::vector<long> erases = run.All(FileOperation::Erase);
  const std::vector<long> flushes = run.All(FileOperation::Flush);
  ASSERT_EQ(flushes.size(), 1u);
  ASSERT_FALSE(writes.empty());
  ASSERT_EQ(erases.size(), 27u);
  EXPECT_GT(flushes[0], writes.back());
  EXPECT_LT(flushes[0], erases.front());
  // The lock spans the whole run: the first operation and the last.
  EXPECT_EQ(run.operations.front().operation, FileOperation::Lock);
  EXPECT_STREQ(run.operations.front().name, "DOOM2.EXE");
  EXPECT_EQ(run.operations.back().operation, FileOperation::Unlock);
}

TEST(Flush, AFailingFlushStopsWith101AndErasesNothing) {
  ScratchDir dir;
  const long flush = RecordCleanRun().Find(FileOperation::Flush, nullptr);
  for (const int fault : {kDeviceFault, kDiskFull, kWriteProtected, kInvalidArgument}) {
    SCOPED_TRACE(fault);
    MakeGame();

    const ChildResult child = RunInChild([flush, fault] {
      ResetFileOperations();
      FailFileOperation(flush, fault);
      RunUninstall();
    });

    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 101);
    EXPECT_EQ(child.out, StopLine(101, "RunUninstall flushing", "DOOM2.EXE"));
    EXPECT_EQ(Remaining().size(), 27u);
    EXPECT_EQ(ReadFile("DOOM2.EXE"), Restored(-1));
  }
}

// Every file of the directory with its bytes.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> files;
  for (const std::string& name : Entries()) files[name] = ReadFile(name);
  return files;
}

// Runs a second RunUninstall in another process while the first waits, and
// reports how it ended and whether it changed anything.
void SecondRun() {
  const std::map<std::string, std::string> before = Snapshot();
  const ChildResult second = RunInChild([] {
    ResetFileOperations();
    RunUninstall();
  });
  const bool same = Snapshot() == before;
  std::printf("[second: %s %d, %s, %s]", second.exited ? "status" : "signal", second.status,
              second.out == StopLine(5, "RunUninstall locking", "DOOM2.EXE") ? "locked out"
                                                                                        : second.out.c_str(),
              same ? "nothing changed" : "files changed");
  std::fflush(stdout);
}

TEST(OneRunAtATime, ASecondRunStopsWith5AndChangesNothingWhileTheFirstGoesOn) {
  ScratchDir dir;
  const CleanRun clean = RecordCleanRun();
  const struct {
    const char* label;
    long after;
  } moments[] = {
      {"the lock is taken", 1},
      {"the first byte is written", clean.All(FileOperation::Write).front()},
      {"the last byte is written", clean.All(FileOperation::Write).back()},
      {"the flush", clean.Find(FileOperation::Flush, nullptr)},
      {"the first erase", clean.All(FileOperation::Erase).front()},
      {"the last erase", clean.All(FileOperation::Erase).back()},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(std::string("the second starts after ") + moment.label);
    MakeGame();

    const ChildResult first = RunInChild([after = moment.after] {
      ResetFileOperations();
      CallAfterFileOperation(after, SecondRun);
      RunUninstall();
    });

    EXPECT_TRUE(first.exited);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "[second: status 5, locked out, nothing changed]");
    EXPECT_EQ(ReadFile("DOOM2.EXE"), Restored(-1)) << "the first run ends as if alone";
    EXPECT_TRUE(Remaining().empty());
  }

  // The other way round: the run that starts while another holds the lock
  // is the one that stops, and once it is given up a run goes through.
  MakeGame();
  DosFile other;
  ASSERT_EQ(DosLock("doom2.exe", &other), 0);
  const ChildResult locked = RunInChild([] { RunUninstall(); });
  EXPECT_TRUE(locked.exited);
  EXPECT_EQ(locked.status, 5);
  EXPECT_EQ(locked.out, StopLine(5, "RunUninstall locking", "DOOM2.EXE"));
  EXPECT_EQ(ReadFile("DOOM2.EXE"), Installed());
  EXPECT_EQ(Remaining().size(), 27u);
  ASSERT_EQ(DosUnlock(&other), 0);
  RunUninstall();
  EXPECT_EQ(ReadFile("DOOM2.EXE"), Restored(-1));
  EXPECT_TRUE(Remaining().empty());
}

}  // namespace
