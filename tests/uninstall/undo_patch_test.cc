#include "uninstall/undo_patch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "engine_records.h"
#include "files/fault_injection.h"
#include "operation_log.h"
#include "support/system_errors.h"
#include "support/test_support.h"
#include "support/stop_line.h"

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

// A patch and what one seek and one write per record leave of the
// executable, worked out apart from the file services.
struct OneWritePerRecord {
  std::string patch;
  std::string expected;

  void Apply(std::int32_t position, unsigned char value) {
    patch += Record(position, value);
    if (position <= 0) return;
    const auto offset = static_cast<std::size_t>(position - 1);
    if (offset >= expected.size()) expected.resize(offset + 1, '\0');
    expected[offset] = static_cast<char>(value);
  }
};

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The same bytes as one seek and one write per record would leave, over a
// large executable and records that grow it, spread across many read
// blocks.
TEST(ApplyUndoPatch, EndsExactlyAsOneWritePerRecordWouldOnALargeFile) {
  ScratchDir dir;
  std::mt19937 random(20240501);
  std::string exe(3 * 1024 * 1024 + 1000, '\0');
  for (char& byte : exe) byte = static_cast<char>(random());
  OneWritePerRecord model{"", exe};
  std::uniform_int_distribution<std::int32_t> anywhere(-5, 4 * 1024 * 1024 + 500000);
  for (int i = 0; i < 60000; ++i) {
    model.Apply(anywhere(random), static_cast<unsigned char>(random()));
  }
  // Runs across 4 KiB edges, and the same places again.
  for (std::int32_t position = 4000; position < 13000; ++position) {
    model.Apply(position, static_cast<unsigned char>(position));
  }
  for (std::int32_t position = 4096; position < 4200; ++position) model.Apply(position, 'r');
  const std::string& expected = model.expected;
  WriteFile("DOOM2.EXE", exe);
  WriteFile("superu.qz", model.patch + "\x7f");
  const int descriptors = OpenDescriptors();

  ApplyUndoPatch("superu.qz");

  const std::string result = ReadFile("DOOM2.EXE");
  ASSERT_EQ(result.size(), expected.size());
  EXPECT_TRUE(result == expected) << "the bytes differ";
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

constexpr std::int32_t kKiB = 1024;
constexpr std::int32_t kMiB = 1024 * kKiB;

// Layouts of records against the file's end and one another: runs, places
// 4 KiB or a MiB apart, growth before and after places inside.
TEST(ApplyUndoPatch, EndsAsOneWritePerRecordWouldWhereverTheRecordsFall) {
  const struct {
    const char* label;
    std::int32_t exeBytes;
    void (*records)(OneWritePerRecord&);
  } cases[] = {
      {"past the end first, then inside", 10000,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {50000, 3, 9999, 10001, 20000, 10000}) m.Apply(p, 0xA5);
       }},
      {"the file grows from inside its last 4 KiB", 5000,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {4000, 6000, 5001, 4097, 4096}) m.Apply(p, 0x5A);
       }},
      {"either side of the first MiB's end", kMiB + 1,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {kMiB, kMiB + 1, kMiB + 2, 1, 4096, 4097, kMiB - 4096, kMiB + 4097})
           m.Apply(p, static_cast<unsigned char>(p * 7 + 1));
       }},
      {"one record every 4 KiB, in place order, over 2.5 MiB", 5 * kMiB / 2,
       [](OneWritePerRecord& m) {
         for (std::int32_t p = 100; p <= 5 * kMiB / 2 + 3 * 4096; p += 4096)
           m.Apply(p, static_cast<unsigned char>(p >> 12));
       }},
      {"one record every 4 KiB, in reverse order, over 2.5 MiB", 5 * kMiB / 2,
       [](OneWritePerRecord& m) {
         for (std::int32_t p = 5 * kMiB / 2 + 3 * 4096; p > 0; p -= 4096)
           m.Apply(p, static_cast<unsigned char>(p >> 12));
       }},
      {"three places a MiB apart, in turn", 2 * kMiB + 5000,
       [](OneWritePerRecord& m) {
         for (std::int32_t i = 0; i < 40; ++i)
           for (std::int32_t base : {1, kMiB + 1, 2 * kMiB + 1})
             m.Apply(base + i * 97, static_cast<unsigned char>(i + base));
       }},
      {"the second MiB first, then the first", 3 * kMiB / 2,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {kMiB + 300000, 100, kMiB + 400000, 600000, kMiB + 300001, 3 * kMiB / 2})
           m.Apply(p, static_cast<unsigned char>(p));
       }},
      {"patched 4 KiB blocks with untouched ones between, then growth", 64 * kKiB,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {10, 5 * 4096 + 1, 64 * kKiB, 70 * kKiB, 100 * kKiB, 4096})
           m.Apply(p, static_cast<unsigned char>(p | 1));
       }},
      {"random places over a whole MiB", kMiB,
       [](OneWritePerRecord& m) {
         std::mt19937 random(7);
         std::uniform_int_distribution<std::int32_t> place(1, kMiB);
         for (int i = 0; i < 1000; ++i) m.Apply(place(random), static_cast<unsigned char>(random()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const std::string exe = RandomBytes(static_cast<std::size_t>(c.exeBytes), 99);
    OneWritePerRecord model{"", exe};
    c.records(model);
    WriteFile("DOOM2.EXE", exe);
    WriteFile("superu.qz", model.patch);

    ApplyUndoPatch("superu.qz");

    const std::string result = ReadFile("DOOM2.EXE");
    ASSERT_EQ(result.size(), model.expected.size());
    EXPECT_TRUE(result == model.expected) << "the bytes differ";
  }
}

// What takes the place of superu.qz in each case.
enum class Blocker { None, ReadOnly, Directory, Fifo };

// Only a patch file that is not there is passed over. The patch file is
// only read, so a read-only one is applied; one that cannot be read as a
// file stops the run, since it may stand where the undo data should be.
TEST(ApplyUndoPatch, SkipsOnlyAMissingPatchFileAndAppliesAReadOnlyOne) {
  const struct {
    const char* label;
    Blocker blocker;
    int status;
    const char* exe;
  } cases[] = {{"missing", Blocker::None, 0, "ABCD"},
               {"read-only", Blocker::ReadOnly, 0, "xBCD"},
               {"a directory", Blocker::Directory, 5, "ABCD"},
#ifndef _WIN32  // no FIFO lives in a Windows folder
               {"a FIFO", Blocker::Fifo, 5, "ABCD"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteFile("DOOM2.EXE", "ABCD");
    if (c.blocker == Blocker::ReadOnly) WriteFile("superu.qz", Record(1, 'x'), 0444);
    if (c.blocker == Blocker::Directory) {
      ASSERT_TRUE(std::filesystem::create_directory("superu.qz"));
    }
#ifndef _WIN32
    if (c.blocker == Blocker::Fifo) {
      ASSERT_EQ(mkfifo("superu.qz", 0644), 0);
    }
#endif

    const ChildResult child = RunInChild([] {
      const int descriptors = OpenDescriptors();
      ApplyUndoPatch("superu.qz");
      if (OpenDescriptors() != descriptors) std::printf("a file was left open");
      std::fflush(stdout);
    });

    EXPECT_TRUE(child.exited) << "hung";
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(child.out, c.status == 0 ? "" : StopLine(c.status, "ApplyUndoPatch testing", "superu.qz"));
    EXPECT_EQ(ReadFile("DOOM2.EXE"), c.exe);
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
      ASSERT_TRUE(std::filesystem::create_directory("DOOM2.EXE"));
    }
    if (c.patchExists) WriteFile("superu.qz", Record(1, 'x'));

    const ChildResult child = RunInChild([] { ApplyUndoPatch("superu.qz"); });

    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(child.out, StopLine(c.status, "ApplyUndoPatch opening", "DOOM2.EXE"));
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
// written always form a prefix of the executable. The patch spans three
// read blocks, so some reads fail after bytes were applied. Every
// operation but the seeks and writes inside a block fails in turn; those
// fail at the blocks' edges, and record by record in the test after this.
TEST(ApplyUndoPatch, AFailingFileOperationStopsWithWhatCameBeforeItWritten) {
  ScratchDir dir;
  constexpr int kRecords = 2600;
  std::string patch;
  for (int position = 1; position <= kRecords; ++position) patch += Record(position, 0xAA);
  const std::string original(kRecords, '\0');
  WriteFile("DOOM2.EXE", original);
  WriteFile("superu.qz", patch);

  ResetFileOperations();
  LogFileOperations();
  ApplyUndoPatch("superu.qz");
  ASSERT_EQ(ReadFile("DOOM2.EXE"), std::string(kRecords, '\xAA'));
  const std::vector<long> seeks = Logged(FileOperation::Seek);
  const std::vector<long> writes = Logged(FileOperation::Write);
  ASSERT_EQ(seeks.size(), static_cast<std::size_t>(kRecords));
  ASSERT_EQ(writes.size(), static_cast<std::size_t>(kRecords));
  std::vector<long> failing;
  for (long nth = 1; nth <= FileOperationsDone(); ++nth) {
    const FileOperation operation = LoggedOperation(nth).operation;
    if (operation != FileOperation::Seek && operation != FileOperation::Write) failing.push_back(nth);
  }
  for (const int record : {0, 1, 1023, 1024, 1025, 2047, 2048, kRecords - 1}) {
    failing.push_back(seeks[record]);
    failing.push_back(writes[record]);
  }
  ResetFileOperations();

  const std::regex stopLine(
      "Runtime error (\\d{3}) at ApplyUndoPatch "
      "(opening|testing|sizing|seeking|reading|writing|closing) (DOOM2\\.EXE|superu\\.qz)\\.\r\n");
  bool readFailedAfterBytesWereApplied = false;
  for (const int fault : {kDeviceFault, kShortTransfer}) {
    for (const long nth : failing) {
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
      ASSERT_NE(child.status, 0) << "no failure passes quietly";
      std::smatch match;
      ASSERT_TRUE(std::regex_match(child.out, match, stopLine)) << child.out;
      EXPECT_EQ(std::stoi(match[1]), child.status);
      if (match[2] == "reading" && written > 0) readFailedAfterBytesWereApplied = true;
    }
  }
  EXPECT_TRUE(readFailedAfterBytesWereApplied) << "applied bytes were lost at a failing read";
}

// A seek or a write failing at record k of n: records 1 to k - 1 are in
// the file, exactly, and none from k on, wherever they fall: 4 KiB and a
// MiB apart, back again, and growing the file at the end. Records that
// name no byte are passed over without a file operation.
TEST(ApplyUndoPatch, AFailingRecordStopsWithExactlyTheRecordsBeforeItApplied) {
  ScratchDir dir;
  const std::string original = RandomBytes(kMiB + 3 * 4096, 5);
  const std::int32_t places[] = {1,
                                 4096 + 2000,
                                 0,
                                 2 * 4096 + 4095,
                                 kMiB + 4096 + 10,
                                 kMiB + 10,
                                 -7,
                                 kMiB + 2 * 4096 + 10,
                                 4096 + 3000,
                                 4096 + 2000,
                                 kMiB + 3 * 4096 + 500};
  std::vector<OneWritePerRecord> upTo(1, OneWritePerRecord{"", original});
  for (const std::int32_t place : places) {
    OneWritePerRecord next = upTo.back();
    const auto offset = static_cast<std::size_t>(place > 0 ? place - 1 : 0);
    next.Apply(place, offset < original.size() ? static_cast<unsigned char>(~next.expected[offset]) : 0x77);
    upTo.push_back(next);
  }
  const std::string& patch = upTo.back().patch;
  WriteFile("DOOM2.EXE", original);
  WriteFile("superu.qz", patch);
  ResetFileOperations();
  LogFileOperations();
  ApplyUndoPatch("superu.qz");
  ASSERT_TRUE(ReadFile("DOOM2.EXE") == upTo.back().expected);
  const std::vector<long> seeks = Logged(FileOperation::Seek);
  const std::vector<long> writes = Logged(FileOperation::Write);
  ResetFileOperations();

  // The records that name a byte, by their number in the patch.
  std::vector<std::size_t> written;
  for (std::size_t k = 0; k < std::size(places); ++k)
    if (places[k] > 0) written.push_back(k);
  ASSERT_EQ(seeks.size(), written.size());
  ASSERT_EQ(writes.size(), written.size());

  for (const int fault : {kDeviceFault, kShortTransfer}) {
    for (std::size_t i = 0; i < written.size(); ++i) {
      for (const auto& [nth, place] : {std::pair{seeks[i], "seeking"}, std::pair{writes[i], "writing"}}) {
        const std::size_t k = written[i];
        SCOPED_TRACE(testing::Message() << "fault " << fault << " " << place << " record " << k + 1);
        WriteFile("DOOM2.EXE", original);

        const ChildResult child = RunInChild([fault, nth = nth] {
          ResetFileOperations();
          FailFileOperation(nth, fault);
          ApplyUndoPatch("superu.qz");
        });

        ASSERT_TRUE(child.exited);
        // A seek that fails is access denied, whatever its cause; a write is a disk write error.
        EXPECT_EQ(child.status, place == std::string("seeking") ? 5 : 101);
        EXPECT_EQ(child.out, StopLine(child.status, std::string("ApplyUndoPatch ") + place, "DOOM2.EXE"));
        EXPECT_TRUE(ReadFile("DOOM2.EXE") == upTo[k].expected) << "not exactly the records before it";
      }
    }
  }
}

}  // namespace
