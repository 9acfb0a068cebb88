// A Yes run with one file operation failing, for every operation of the run
// in turn and every kind of failure, on a game whose undo files overlap as a
// real install history makes them, named in lower case and in capitals
// (where every name is found by searching the directory, and the search
// can fail too). A failure of the lock, while patching or of the flush ends
// in the run-time stop (its line and code, the console given back, nothing
// erased); a failure the run drops (an erase, the unlock at the end) lets
// it end normally, and then DOOM2.EXE is already the original. Either way
// a plain rerun leaves DOOM2.EXE exactly the original and nothing of the
// add-on behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "files/fault_injection.h"
#include "game_fixture.h"
#include "operation_log.h"
#include "support/stop_line.h"
#include "support/system_errors.h"
#include "support/test_support.h"
#include "uninstall/undo_patch.h"
#include "uninstall/uninstall_run.h"
#include "yes_run.h"

namespace {

using game_fixture::MakeGame;
using game_fixture::Original;
using game_fixture::Remaining;
using game_fixture::UndoFilesFrom;

long CountOperations(void (*run)()) {
  long done = -1;
  ChildResult child = RunInChild([&] {
    ResetFileOperations();
    run();
    std::printf("%ld", FileOperationsDone());
    std::fflush(stdout);
  });
  if (child.exited && child.status == 0) done = std::stol(child.out.substr(child.out.rfind(']') + 1));
  return done;
}

// The undo files left are a tail of their list, which a rerun applies
// over the restored executable without changing it.
::testing::AssertionResult UndoFilesLeftAreATail() {
  const std::set<std::string> left = Remaining();
  std::set<std::string> undoLeft;
  for (const char* name : UndoPatchList)
    if (left.count(name) != 0) undoLeft.insert(name);
  for (int k = 0; k <= game_fixture::kPatches; ++k) {
    if (undoLeft == UndoFilesFrom(k)) return ::testing::AssertionSuccess();
  }
  std::string names;
  for (const std::string& name : left) names += " " + name;
  return ::testing::AssertionFailure() << "left:" << names;
}

enum class Where { Operation, DirectorySearch };

struct Failure {
  Where where;
  int fault;
  const char* name;
};

TEST(FaultInjection, AfterAnyFailingOperationOfAYesRunARerunRestoresTheOriginalExactly) {
  ScratchDir dir;
  const Failure failures[] = {
      {Where::Operation, EIO, "EIO"},
      {Where::Operation, ENOSPC, "ENOSPC"},
      {Where::Operation, EACCES, "EACCES"},
      {Where::Operation, EMFILE, "EMFILE"},
      {Where::Operation, kShortTransfer, "a short transfer"},
      {Where::DirectorySearch, EACCES, "EACCES reading the directory"},
      {Where::DirectorySearch, EIO, "EIO reading the directory"},
  };
  for (const bool upperCase : {false, true}) {
    MakeGame(upperCase);
    const long patchOps = CountOperations([] {
      for (const char* name : UndoPatchList) ApplyUndoPatch(name);
    });
    MakeGame(upperCase);
    const long allOps = CountOperations(YesRun);
    ASSERT_GT(patchOps, 7 * 5);
    // The lock comes first, the flush right after the patches, the unlock last.
    const long flushOp = 1 + patchOps + 1;
    ASSERT_GT(allOps, flushOp);

    int stops = 0;
    int dropped = 0;
    for (const Failure& failure : failures) {
      // Lower-case names are found as spelled: nothing searches.
      if (failure.where == Where::DirectorySearch && !upperCase) continue;
      for (long nth = 1; nth <= allOps; ++nth) {
        SCOPED_TRACE(testing::Message() << failure.name << " at operation " << nth
                                        << (upperCase ? ", names in capitals" : ""));
        MakeGame(upperCase);
        const ChildResult faulted = RunInChild([&] {
          ResetFileOperations();
          if (failure.where == Where::Operation) {
            FailFileOperation(nth, failure.fault);
          } else {
            FailDirectorySearch(nth, failure.fault);
          }
          YesRun();
        });
        ASSERT_TRUE(faulted.exited);
        if (faulted.status != 0) {
          ++stops;
          EXPECT_LE(nth, flushOp) << "only the lock, the patching and the flush stop the run";
          if (nth == flushOp) {
            EXPECT_EQ(faulted.status, 101);
          }
          EXPECT_EQ(faulted.out.find(StopLineStart(faulted.status)), 0u) << faulted.out;
          EXPECT_NE(faulted.out.find(std::string(".\r\n") + kConsoleRestored), std::string::npos) << faulted.out;
          EXPECT_EQ(Remaining().size(), 27u) << "nothing is erased";
        } else {
          ++dropped;
          EXPECT_EQ(ReadFile("DOOM2.EXE"), Original()) << "a run that ends normally has restored it";
          EXPECT_TRUE(UndoFilesLeftAreATail());
        }

        const ChildResult rerun = RunInChild([] {
          ResetFileOperations();
          YesRun();
        });
        ASSERT_TRUE(rerun.exited);
        EXPECT_EQ(rerun.status, 0) << rerun.out;
        ASSERT_EQ(ReadFile("DOOM2.EXE"), Original()) << "the rerun restores it exactly";
        EXPECT_TRUE(Remaining().empty());
      }
    }
    EXPECT_GT(stops, 0);
    EXPECT_GT(dropped, 0);
  }
}

// Killed, or the power cut, just before any of the erases: the next run
// finds a directory it restores exactly.
TEST(CrashAndRerun, ARunKilledBeforeAnyOfItsErasesIsMadeExactByTheNext) {
  ScratchDir dir;
  for (const bool upperCase : {false, true}) {
    // The engine alone does the run's file operations, in the same order.
    MakeGame(upperCase);
    ResetFileOperations();
    LogFileOperations();
    RunUninstall();
    const std::vector<long> erases = Logged(FileOperation::Erase);
    ResetFileOperations();
    ASSERT_EQ(erases.size(), 27u);

    for (std::size_t i = 0; i < erases.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "killed before erase " << i + 1 << (upperCase ? ", capitals" : ""));
      MakeGame(upperCase);
      const ChildResult killed = RunInChild([before = erases[i] - 1] {
        ResetFileOperations();
        CallAfterFileOperation(before, KillThisProcess);
        YesRun();
      });
      ASSERT_FALSE(killed.exited);
      ASSERT_EQ(killed.status, kKilledStatus);
      EXPECT_EQ(Remaining().size(), 27u - i);
      EXPECT_TRUE(UndoFilesLeftAreATail());

      const ChildResult rerun = RunInChild([] {
        ResetFileOperations();
        YesRun();
      });
      EXPECT_TRUE(rerun.exited);
      EXPECT_EQ(rerun.status, 0);
      EXPECT_EQ(ReadFile("DOOM2.EXE"), Original());
      EXPECT_TRUE(Remaining().empty());
    }
  }
}

// A signal cutting the system calls short (EINTR) is no failure: the run
// ends exactly as without it.
TEST(FaultInjection, AYesRunWhoseSystemCallsAreInterruptedEndsAsUsual) {
  ScratchDir dir;
  for (const bool upperCase : {false, true}) {
    SCOPED_TRACE(upperCase ? "names in capitals" : "names in lower case");
    MakeGame(upperCase);
    const ChildResult child = RunInChild([] {
      ResetFileOperations();
      InterruptSystemCalls();
      YesRun();
      std::printf("[%ld interrupted]", SystemCallInterrupts());
      std::fflush(stdout);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_NE(child.out.find(" interrupted]"), std::string::npos);
    EXPECT_EQ(child.out.find("[0 interrupted]"), std::string::npos);
    EXPECT_EQ(ReadFile("DOOM2.EXE"), Original());
    EXPECT_TRUE(Remaining().empty());
  }
}

// Each name not found as spelled is looked for without regard to case; a
// run reads the directory for that at most once, whatever the names' case
// and however many are missing.
TEST(DirectoryReads, AYesRunReadsTheDirectoryAtMostOnce) {
  ScratchDir dir;
  const struct {
    const char* label;
    bool upperCase;
    bool cleaned;
    long reads;
  } cases[] = {
      {"names in lower case", false, false, 0},
      {"names in capitals", true, false, 1},
      {"a directory already cleaned", false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MakeGame(c.upperCase);
    if (c.cleaned) RunUninstall();
    ResetFileOperations();
    RunUninstall();
    EXPECT_EQ(DirectoryReads(), c.reads);
    ResetFileOperations();
    EXPECT_EQ(ReadFile("DOOM2.EXE"), Original());
    EXPECT_TRUE(Remaining().empty());
  }
}

}  // namespace
