// A Yes run with one file operation failing, for every operation of the run
// in turn and every kind of failure: a failure while patching ends in the
// run-time stop (its line and code, the console given back, nothing erased,
// every byte already written an undo value); a failure that the run drops
// (the test-open of an undo patch file, an erase) lets it end normally.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "files/fault_injection.h"
#include "engine_records.h"
#include "test_support.h"
#include "uninstall/program.h"
#include "uninstall/undo_patch.h"
#include "uninstall/uninstall_run.h"

namespace {

constexpr int ExeSize = 64;

// Each undo patch file k restores three bytes of its own; patch k's bytes
// were 'a' + k, and go back to 'A' + k.
int PlaceOf(int patch, int i) { return 1 + patch * 8 + i * 3; }

std::string Installed() {
  std::string exe(ExeSize, '.');
  for (int k = 0; k < 7; ++k)
    for (int i = 0; i < 3; ++i) exe[PlaceOf(k, i) - 1] = static_cast<char>('a' + k);
  return exe;
}

// The executable with every patch applied but the skipped one (-1: none).
std::string Restored(int skipped) {
  std::string exe = Installed();
  for (int k = 0; k < 7; ++k)
    if (k != skipped)
      for (int i = 0; i < 3; ++i) exe[PlaceOf(k, i) - 1] = static_cast<char>('A' + k);
  return exe;
}

void MakeGame() {
  for (const std::string& name : Entries()) unlink(name.c_str());
  WriteFile("DOOM2.EXE", Installed());
  for (const char* name : UninstallList) WriteFile(name, "add-on");
  for (int k = 0; k < 7; ++k) {
    std::string patch;
    for (int i = 0; i < 3; ++i) patch += Record(PlaceOf(k, i), static_cast<std::uint8_t>('A' + k));
    WriteFile(UndoPatchList[k], patch);
  }
}

std::set<std::string> Remaining() {
  std::set<std::string> names;
  for (const char* name : UninstallList)
    if (Exists(name)) names.insert(name);
  return names;
}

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
  ASSERT_GT(allOps, patchOps);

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
        EXPECT_LE(nth, patchOps) << "only the patching stops the run";
        char line[64];
        std::snprintf(line, sizeof line, "Runtime error %03d at ", child.status);
        EXPECT_EQ(child.out.find(line), 0u) << child.out;
        EXPECT_NE(child.out.find(".\r\n[console restored]"), std::string::npos) << child.out;
        EXPECT_EQ(Remaining().size(), 27u) << "nothing is erased";
        ASSERT_EQ(exe.size(), static_cast<std::size_t>(ExeSize));
        const std::string before = Installed(), after = Restored(-1);
        for (int i = 0; i < ExeSize; ++i)
          ASSERT_TRUE(exe[i] == before[i] || exe[i] == after[i]) << "byte " << i + 1;
      } else if (nth <= patchOps) {
        // A dropped test-open skips one patch; the rest of the run goes on.
        bool oneSkipped = false;
        for (int k = 0; k < 7; ++k) oneSkipped |= exe == Restored(k);
        EXPECT_TRUE(oneSkipped);
        EXPECT_TRUE(Remaining().empty());
      } else {
        EXPECT_EQ(exe, Restored(-1));
        EXPECT_EQ(Remaining().size(), 1u) << "the one erase that failed";
      }
    }
  }
  EXPECT_GT(stops, 0);
}

}  // namespace
