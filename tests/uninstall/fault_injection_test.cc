// A Yes run with one file operation failing, for every operation of the run
// in turn and every kind of failure: a failure of the lock, while patching
// or of the flush ends in the run-time stop (its line and code, the console
// given back, nothing erased, every byte already written an undo value); a
// failure that the run drops (the test-open of an undo patch file, an
// erase, the unlock at the end) lets it end normally, and an undo patch
// file that was skipped is kept.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/scripted_device.h"
#include "files/fault_injection.h"
#include "game_fixture.h"
#include "support/test_support.h"
#include "support/stop_line.h"
#include "uninstall/program.h"
#include "uninstall/undo_patch.h"
#include "uninstall/uninstall_run.h"

namespace {

using game_fixture::ExeSize;
using game_fixture::Installed;
using game_fixture::MakeGame;
using game_fixture::Remaining;
using game_fixture::Restored;

// Gives the console back by writing a mark after the stop's line.
class MarkingDevice : public ScriptedDevice {
 public:
  void Restore() override {
    ScriptedDevice::Restore();
    const char mark[] = "[console restored]";
    if (write(STDOUT_FILENO, mark, sizeof mark - 1) < 0) _exit(99);
  }
};

void YesRun() {
  static MarkingDevice device;
  device.Type(Key::Enter, 1000);
  device.Type(Key::Enter, 5000);
  PrepareConsole(&device);
  RunProgram();
}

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

struct Failure {
  int errnoValue;
  const char* name;
};

TEST(FaultInjection, EveryFailingOperationOfAYesRunEndsAsDocumented) {
  ScratchDir dir;
  MakeGame();
  const long patchOps = CountOperations([] {
    for (const char* name : UndoPatchList) ApplyUndoPatch(name);
  });
  MakeGame();
  const long allOps = CountOperations(YesRun);
  ASSERT_GT(patchOps, 7 * 5);
  // The lock comes first, the flush right after the patches, the unlock last.
  const long flushOp = 1 + patchOps + 1;
  ASSERT_GT(allOps, flushOp);

  const Failure failures[] = {{EIO, "EIO"}, {ENOSPC, "ENOSPC"}, {EACCES, "EACCES"},
                              {kShortTransfer, "short transfer"}};
  int stops = 0;
  for (const Failure& failure : failures) {
    for (long nth = 1; nth <= allOps; ++nth) {
      SCOPED_TRACE(std::string(failure.name) + " at operation " + std::to_string(nth));
      MakeGame();
      ChildResult child = RunInChild([&] {
        ResetFileOperations();
        FailFileOperation(nth, failure.errnoValue);
        YesRun();
      });
      ASSERT_TRUE(child.exited);
      const std::string exe = ReadFile("DOOM2.EXE");
      if (child.status != 0) {
        ++stops;
        EXPECT_LE(nth, flushOp) << "only the lock, the patching and the flush stop the run";
        if (nth == flushOp) {
          EXPECT_EQ(child.status, 101);
        }
        EXPECT_EQ(child.out.find(StopLineStart(child.status)), 0u) << child.out;
        EXPECT_NE(child.out.find(".\r\n[console restored]"), std::string::npos) << child.out;
        EXPECT_EQ(Remaining().size(), 27u) << "nothing is erased";
        ASSERT_EQ(exe.size(), static_cast<std::size_t>(ExeSize));
        const std::string before = Installed(), after = Restored(-1);
        for (int i = 0; i < ExeSize; ++i)
          ASSERT_TRUE(exe[i] == before[i] || exe[i] == after[i]) << "byte " << i + 1;
      } else if (nth < flushOp) {
        // A dropped test-open skips one patch, and its file stays with the
        // bytes it holds; the rest of the run goes on.
        int skipped = -1;
        for (int k = 0; k < 7; ++k)
          if (exe == Restored(k)) skipped = k;
        ASSERT_NE(skipped, -1);
        EXPECT_EQ(Remaining(), std::set<std::string>{UndoPatchList[skipped]});
        EXPECT_EQ(ReadFile(UndoPatchList[skipped]), game_fixture::PatchBytes(skipped));
      } else {
        EXPECT_EQ(exe, Restored(-1));
        EXPECT_EQ(Remaining().size(), nth == allOps ? 0u : 1u) << "the one erase that failed";
      }
    }
  }
  EXPECT_GT(stops, 0);
}

}  // namespace
