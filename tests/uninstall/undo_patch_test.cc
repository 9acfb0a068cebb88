#include "uninstall/undo_patch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "engine_records.h"
#include "files/fault_injection.h"
#include "test_support.h"

namespace {

using std::string_literals::operator""s;

struct PatchCase {
  const char* label;
  const char* exeOnDisk;
  std::string exe;
  const char* patchOnDisk;
  std::string patch;
  std::string expected;
};

TEST(ApplyUndoPatch, WritesEachRecordsByteAtItsPlace) {
  const PatchCase cases[] = {
      {"empty file", "DOOM2.EXE", "ABCDEFGH", "superu.qz", "", "ABCDEFGH"},
      {"seven bytes: one record, the rest unread", "DOOM2.EXE", "ABCDEFGH", "superu.qz",
       Record(2, 'x') + "\x01\x00"s, "AxCDEFGH"},
      {"same position twice: the later wins", "DOOM2.EXE", "ABCDEFGH", "superu.qz",
       Record(3, 'p') + Record(3, 'q'), "ABqDEFGH"},
      {"position 1 is the first byte", "DOOM2.EXE", "ABCDEFGH", "superu.qz", Record(1, 'z'),
       "zBCDEFGH"},
      {"the last byte", "DOOM2.EXE", "ABCDEFGH", "superu.qz", Record(8, '!'), "ABCDEFG!"},
      {"past the end extends with zeros", "DOOM2.EXE", "ABCD", "superu.qz", Record(8, '!'),
       "ABCD\0\0\0!"s},
      {"growing, the furthest first", "DOOM2.EXE", "ABCD", "superu.qz",
       Record(10, 'b') + Record(6, 'a'), "ABCD\0a\0\0\0b"s},
      {"position 0 and negative are skipped", "DOOM2.EXE", "ABCD", "superu.qz",
       Record(0, 'x') + Record(-1, 'y') + Record(INT32_MIN, 'w') + Record(2, 'k') +
           Record(-5, 'v'),
       "AkCD"},
      {"names in other cases", "doom2.exe", "ABCD", "SUPERU.QZ", Record(4, 'd'), "ABCd"},
      {"names in mixed case", "Doom2.Exe", "ABCD", "SuperU.Qz", Record(1, 'a'), "aBCD"},
  };
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile(c.exeOnDisk, c.exe);
    WriteFile(c.patchOnDisk, c.patch);
    const int descriptors = OpenDescriptors();

    ApplyUndoPatch("superu.qz");

    EXPECT_EQ(ReadFile(c.exeOnDisk), c.expected);
    EXPECT_EQ(ReadFile(c.patchOnDisk), c.patch);
    EXPECT_EQ(Entries().size(), 2u) << "nothing else was made";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "both files are closed";
  }
}

// The same bytes as one seek and one write per record would leave, over an
// executable larger than any cache of it and records that grow it, spread
// across many read blocks.
TEST(ApplyUndoPatch, EndsExactlyAsOneWritePerRecordWouldOnALargeFile) {
  ScratchDir dir;
  std::mt19937 random(20240501);
  std::string exe(3 * 1024 * 1024 + 1000, '\0');
  for (char& byte : exe) byte = static_cast<char>(random());
  std::string patch;
  std::string expected = exe;
  const auto apply = [&](std::int32_t position, unsigned char value) {
    patch += Record(position, value);
    if (position <= 0) return;
    const auto offset = static_cast<std::size_t>(position - 1);
    if (offset >= expected.size()) expected.resize(offset + 1, '\0');
    expected[offset] = static_cast<char>(value);
  };
  std::uniform_int_distribution<std::int32_t> anywhere(-5, 4 * 1024 * 1024 + 500000);
  for (int i = 0; i < 60000; ++i) {
    apply(anywhere(random), static_cast<unsigned char>(random()));
  }
  // Runs across page edges, and the same places again.
  for (std::int32_t position = 4000; position < 13000; ++position) {
    apply(position, static_cast<unsigned char>(position));
  }
  for (std::int32_t position = 4096; position < 4200; ++position) apply(position, 'r');
  WriteFile("DOOM2.EXE", exe);
  WriteFile("superu.qz", patch + "\x7f");
  const int descriptors = OpenDescriptors();

  ApplyUndoPatch("superu.qz");

  const std::string result = ReadFile("DOOM2.EXE");
  ASSERT_EQ(result.size(), expected.size());
  EXPECT_TRUE(result == expected) << "the bytes differ";
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// What takes the place of superu.qz in each case.
enum class Blocker { None, ReadOnly, Directory, Fifo };

TEST(ApplyUndoPatch, SkipsAPatchFileThatCannotBeOpenedWithoutAWord) {
  const struct {
    const char* label;
    Blocker blocker;
  } cases[] = {{"missing", Blocker::None},
               {"read-only", Blocker::ReadOnly},
               {"a directory", Blocker::Directory},
               {"a FIFO", Blocker::Fifo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile("DOOM2.EXE", "ABCD");
    if (c.blocker == Blocker::ReadOnly) WriteFile("superu.qz", Record(1, 'x'), 0444);
    if (c.blocker == Blocker::Directory) {
      ASSERT_EQ(mkdir("superu.qz", 0755), 0);
    }
    if (c.blocker == Blocker::Fifo) {
      ASSERT_EQ(mkfifo("superu.qz", 0644), 0);
    }

    const ChildResult child = RunInChild([] {
      const int descriptors = OpenDescriptors();
      ApplyUndoPatch("superu.qz");
      if (OpenDescriptors() != descriptors) std::printf("a file was left open");
      std::fflush(stdout);
    });

    EXPECT_TRUE(child.exited) << "hung";
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(ReadFile("DOOM2.EXE"), "ABCD");
    EXPECT_EQ(Exists("superu.qz"), c.blocker != Blocker::None);
    if (c.blocker == Blocker::ReadOnly) {
      EXPECT_EQ(ReadFile("superu.qz"), Record(1, 'x'));
    }
  }
}

TEST(ApplyUndoPatch, StopsWhenTheExecutableCannotBeOpenedEvenWithoutAPatchFile) {
  const struct {
    const char* label;
    Blocker exe;
    bool patchExists;
    int status;
  } cases[] = {
      {"missing, no patch", Blocker::None, false, 2},
      {"missing, with a patch", Blocker::None, true, 2},
      {"read-only", Blocker::ReadOnly, true, 5},
      {"a directory", Blocker::Directory, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    if (c.exe == Blocker::ReadOnly) WriteFile("DOOM2.EXE", "ABCD", 0444);
    if (c.exe == Blocker::Directory) {
      ASSERT_EQ(mkdir("DOOM2.EXE", 0755), 0);
    }
    if (c.patchExists) WriteFile("superu.qz", Record(1, 'x'));

    const ChildResult child = RunInChild([] { ApplyUndoPatch("superu.qz"); });

    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, c.status);
    char line[80];
    std::snprintf(line, sizeof line, "Runtime error %03d at ApplyUndoPatch opening DOOM2.EXE.\r\n",
                  c.status);
    EXPECT_EQ(child.out, line);
    if (c.exe == Blocker::ReadOnly) {
      EXPECT_EQ(ReadFile("DOOM2.EXE"), "ABCD");
    }
    if (c.patchExists) {
      EXPECT_EQ(ReadFile("superu.qz"), Record(1, 'x'));
    }
  }
}

// Whatever file operation fails, the stop names it and what was applied
// before it is in the file: with the records in order of place, the bytes
// written always form a prefix of the executable. The patch spans several
// read blocks and pages, so some reads fail after bytes were applied.
TEST(ApplyUndoPatch, AFailingFileOperationStopsWithWhatCameBeforeItWritten) {
  ScratchDir dir;
  constexpr int kRecords = 50000;
  std::string patch;
  for (int position = 1; position <= kRecords; ++position) patch += Record(position, 0xAA);
  const std::string original(kRecords, '\0');
  WriteFile("DOOM2.EXE", original);
  WriteFile("superu.qz", patch);

  ResetFileOperations();
  ApplyUndoPatch("superu.qz");
  const long operations = FileOperationsDone();
  ASSERT_EQ(ReadFile("DOOM2.EXE"), std::string(kRecords, '\xAA'));

  const std::regex stopLine(
      "Runtime error (\\d{3}) at ApplyUndoPatch "
      "(opening|sizing|seeking|reading|writing|closing) (DOOM2\\.EXE|superu\\.qz)\\.\r\n");
  bool readFailedAfterBytesWereApplied = false;
  for (const int fault : {EIO, kShortTransfer}) {
    for (long nth = 1; nth <= operations; ++nth) {
      SCOPED_TRACE(testing::Message() << "fault " << fault << " at operation " << nth);
      WriteFile("DOOM2.EXE", original);

      const ChildResult child = RunInChild([fault, nth] {
        ResetFileOperations();
        FailFileOperation(nth, fault);
        ApplyUndoPatch("superu.qz");
      });

      const std::string exe = ReadFile("DOOM2.EXE");
      ASSERT_EQ(exe.size(), original.size());
      const std::size_t applied = exe.find_first_not_of('\xAA');
      const std::size_t written = applied == std::string::npos ? exe.size() : applied;
      EXPECT_EQ(exe.find_first_not_of('\0', written), std::string::npos) << "not a prefix";
      EXPECT_EQ(ReadFile("superu.qz"), patch);
      ASSERT_TRUE(child.exited);
      if (child.status == 0) {
        // Only the test open and close of the patch file may fail quietly.
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(written, 0u);
        continue;
      }
      std::smatch match;
      ASSERT_TRUE(std::regex_match(child.out, match, stopLine)) << child.out;
      EXPECT_EQ(std::stoi(match[1]), child.status);
      if (match[2] == "reading" && written > 0) readFailedAfterBytesWereApplied = true;
    }
  }
  EXPECT_TRUE(readFailedAfterBytesWereApplied) << "applied bytes were lost at a failing read";
  ResetFileOperations();
}

}  // namespace
