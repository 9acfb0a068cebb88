#include "uninstall/uninstall_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_records.h"
#include "operation_log.h"
#include "files/fault_injection.h"
#include "support/system_errors.h"
#include "support/test_support.h"
#include "support/stop_line.h"
#include "uninstall/undo_patch.h"

namespace {

// The add-on's files as an installation leaves them, some in upper case as
// DOS tools wrote them. Each undo patch file sets its own byte (position =
// its place in the apply order) and byte 10, where the last one applied wins.
const char* const kInstalled[] = {
    "QZR.EXE",   "qzs.exe",   "doom2.com",   "QZ.CFG",      "qz.bat",    "qz.sb",     "1.ufo",
    "2.ufo",     "3.UFO",     "4.ufo",       "ReadThis.Now", "bloodl.qz", "BLOODU.QZ", "lowgravl.qz",
    "lowgravu.qz", "superl.qz", "SuperU.qz", "unliml.qz",   "unlimu.qz", "arnoldl.qz", "minesl.qz",
    "safel.qz",  "arnoldu.qz", "minesu.qz",  "safeu.qz",    "UNINSTQZ.EXE", "qz.wad",
};
const char* const kPatches[] = {"SuperU.qz", "lowgravu.qz", "unlimu.qz", "BLOODU.QZ",
                                "arnoldu.qz", "minesu.qz",   "safeu.qz"};
const char* const kBystanders[] = {"doom2.wad", "qz.cfg.old", "superu.qz.bak"};
const std::string kOriginalExe = "..........";

std::string PatchFor(int order) {
  return Record(order, static_cast<unsigned char>('0' + order)) +
         Record(10, static_cast<unsigned char>('a' + order - 1));
}

void Install() {
  for (const char* name : kInstalled) WriteFile(name, std::string("file ") + name);
  for (int i = 0; i < 7; ++i) WriteFile(kPatches[i], PatchFor(i + 1));
  for (const char* name : kBystanders) WriteFile(name, std::string("keep ") + name);
}

void ExpectAllInstalledFilesPresent() {
  for (const char* name : kInstalled) EXPECT_TRUE(Exists(name)) << name;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ReadFile(kPatches[i]), PatchFor(i + 1));
}

std::vector<std::string> AfterCleanRun(std::vector<std::string> stayed = {}) {
  stayed.push_back("DOOM2.EXE");
  for (const char* name : kBystanders) stayed.push_back(name);
  std::sort(stayed.begin(), stayed.end());
  return stayed;
}

TEST(RunUninstall, RestoresTheExecutableInListOrderThenErasesEveryAddOnFile) {
  ScratchDir dir;
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);

  RunUninstall();

  EXPECT_EQ(ReadFile("DOOM2.EXE"), "1234567..g") << "safeu.qz, applied last, decides byte 10";
  EXPECT_EQ(Entries(), AfterCleanRun());
  for (const char* name : kBystanders) EXPECT_EQ(ReadFile(name), std::string("keep ") + name);
}

TEST(RunUninstall, ASecondRunInACleanedDirectoryChangesNothing) {
  ScratchDir dir;
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);
  RunUninstall();
  const std::string restored = ReadFile("DOOM2.EXE");

  const ChildResult second = RunInChild([] { RunUninstall(); });

  EXPECT_TRUE(second.exited);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(ReadFile("DOOM2.EXE"), restored);
  EXPECT_EQ(Entries(), AfterCleanRun());
}

TEST(RunUninstall, ReadOnlyFilesStayAndTheRestAreStillErased) {
  ScratchDir dir;
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);
  WriteFile("QZ.CFG", "kept", 0444);
  // A read-only undo patch file is read all the same, and kept with the
  // bytes it holds, and so are the undo files after it in the apply order.
  WriteFile("BLOODU.QZ", PatchFor(4), 0444);

  RunUninstall();

  EXPECT_EQ(ReadFile("DOOM2.EXE"), "1234567..g");
  EXPECT_EQ(ReadFile("QZ.CFG"), "kept");
  EXPECT_EQ(ReadFile("BLOODU.QZ"), PatchFor(4));
  EXPECT_EQ(Entries(), AfterCleanRun({"BLOODU.QZ", "QZ.CFG", "arnoldu.qz", "minesu.qz", "safeu.qz"}));
}

// A clean run on the installed game with the log on; the log stays for the
// test to read.
void LoggedRun() {
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);
  ResetFileOperations();
  LogFileOperations();
  RunUninstall();
}

// The run again on a fresh install, with operation `nth` failing.
void RunFailing(long nth, int fault) {
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);
  ResetFileOperations();
  FailFileOperation(nth, fault);
  RunUninstall();
  ResetFileOperations();
}

// The undo patch files go last, from the front of the apply order, each
// erase written through to the disk before the next, so that whatever
// stops the erasing leaves a tail of that order.
TEST(RunUninstall, ErasesTheOtherFilesInListOrderThenTheUndoFilesInApplyOrderEachWrittenThrough) {
  ScratchDir dir;
  LoggedRun();

  std::vector<std::string> erased;
  for (long nth : Logged(FileOperation::Erase)) erased.push_back(LoggedOperation(nth).name);
  const std::vector<long> flushes = Logged(FileOperation::FlushDirectory);
  ASSERT_EQ(flushes.size(), 7u);
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(flushes[k], Logged(FileOperation::Erase, UndoPatchList[k]).at(0) + 1) << UndoPatchList[k];
  }
  ResetFileOperations();
  std::vector<std::string> expected;
  for (const char* name : UninstallList)
    if (std::string(name).find("u.qz") == std::string::npos) expected.push_back(name);
  EXPECT_EQ(expected.size(), 20u);
  for (const char* name : UndoPatchList) expected.push_back(name);
  EXPECT_EQ(erased, expected);
}

// An undo file whose erase fails stays, and the ones after it in the apply
// order are kept with it, as they are when the directory cannot be written
// through after an erase; a missing one is no reason to stop.
TEST(RunUninstall, AnUndoFileThatCannotBeErasedKeepsTheOnesAfterIt) {
  const std::vector<std::string> fromBlood = {"arnoldu.qz", "BLOODU.QZ", "minesu.qz", "safeu.qz"};
  const struct {
    const char* label;
    FileOperation operation;
    const char* name;  // of the erase; the flush is the one after unlimu.qz's
    int fault;
    std::vector<std::string> stayed;
  } cases[] = {
      {"an I/O error", FileOperation::Erase, "bloodu.qz", kDeviceFault, fromBlood},
      {"access denied", FileOperation::Erase, "bloodu.qz", kAccessDeniedFault, fromBlood},
      // Reported as not there, it is passed over: it stays, and only it.
      {"not found", FileOperation::Erase, "bloodu.qz", kNotFoundFault, {"BLOODU.QZ"}},
      {"the directory not written through", FileOperation::FlushDirectory, nullptr, kDeviceFault, fromBlood},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    LoggedRun();
    const long nth = c.name != nullptr ? Logged(c.operation, c.name).at(0) : Logged(c.operation).at(2);

    RunFailing(nth, c.fault);

    EXPECT_EQ(ReadFile("DOOM2.EXE"), "1234567..g");
    EXPECT_EQ(Entries(), AfterCleanRun(c.stayed));
  }
}

TEST(RunUninstall, StopsBeforeAnyPatchAndErasesNothingWhenTheExecutableCannotBeOpened) {
  const struct {
    const char* label;
    int status;
  } cases[] = {{"missing", 2}, {"read-only", 5}, {"a directory", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    Install();
    if (c.label == std::string("read-only")) WriteFile("DOOM2.EXE", kOriginalExe, 0444);
    if (c.label == std::string("a directory")) {
      ASSERT_TRUE(std::filesystem::create_directory("DOOM2.EXE"));
    }

    const ChildResult child = RunInChild([] { RunUninstall(); });

    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, c.status);
    // The lock is the run's first open of the executable.
    EXPECT_EQ(child.out, StopLine(c.status, "RunUninstall locking", "DOOM2.EXE"));
    ExpectAllInstalledFilesPresent();
  }
}

TEST(RunUninstall, StopsWithoutAWordOfLaterPatchesOrErasingWhenPatchingFailsMidway) {
  ScratchDir dir;
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);
  ResetFileOperations();
  ApplyUndoPatch("superu.qz");
  const long firstPatch = FileOperationsDone();
  WriteFile("DOOM2.EXE", kOriginalExe);

  // The second patch's first operation, the open of the executable, fails:
  // it comes after the lock and the first patch.
  const ChildResult child = RunInChild([firstPatch] {
    ResetFileOperations();
    FailFileOperation(1 + firstPatch + 1, kDeviceFault);
    RunUninstall();
  });

  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 5);
  EXPECT_EQ(child.out, StopLine(5, "ApplyUndoPatch opening", "DOOM2.EXE"));
  EXPECT_EQ(ReadFile("DOOM2.EXE"), "1........a");
  ExpectAllInstalledFilesPresent();
  ResetFileOperations();
}

#ifndef _WIN32  // no FIFO lives in a Windows folder
// A FIFO where an undo file should be cannot be read as one: the run stops
// there, at once, rather than pass over what may be the undo data's place.
TEST(RunUninstall, AFifoNamedLikeAnUndoPatchFileStopsTheRunWithoutHangingIt) {
  ScratchDir dir;
  Install();
  WriteFile("DOOM2.EXE", kOriginalExe);
  ASSERT_EQ(unlink("minesu.qz"), 0);
  ASSERT_EQ(mkfifo("minesu.qz", 0644), 0);

  const ChildResult child = RunInChild([] { RunUninstall(); });

  EXPECT_TRUE(child.exited) << "hung";
  EXPECT_EQ(child.status, 5);
  EXPECT_EQ(child.out, StopLine(5, "ApplyUndoPatch testing", "minesu.qz"));
  EXPECT_EQ(ReadFile("DOOM2.EXE"), "12345....e");
  EXPECT_TRUE(Exists("minesu.qz"));
  EXPECT_TRUE(Exists("QZR.EXE")) << "nothing is erased";
}
#endif

}  // namespace
