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

// A patch and what one seek and one write per record leave of the
// executable, the behaviour the cache must not be told apart from.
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

// The same bytes as one seek and one write per record would leave, over an
// executable larger than any cache of it and records that grow it, spread
// across many read blocks.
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
  // Runs across page edges, and the same places again.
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

// Layouts that the cache's page runs, shared slots and the file's end meet
// in different ways. The cache holds 1 MiB, so pages 1 MiB apart share a
// slot, and neighbouring pages on either side of a MiB boundary are not
// neighbours in the cache.
TEST(ApplyUndoPatch, EndsAsOneWritePerRecordWouldWhereverThePagesFall) {
  const struct {
    const char* label;
    std::int32_t exeBytes;
    void (*records)(OneWritePerRecord&);
  } cases[] = {
      {"past the end first, then inside", 10000,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {50000, 3, 9999, 10001, 20000, 10000}) m.Apply(p, 0xA5);
       }},
      {"the partly filled last page grows", 5000,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {4000, 6000, 5001, 4097, 4096}) m.Apply(p, 0x5A);
       }},
      {"either side of the first MiB's end", kMiB + 1,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {kMiB, kMiB + 1, kMiB + 2, 1, 4096, 4097, kMiB - 4096, kMiB + 4097})
           m.Apply(p, static_cast<unsigned char>(p * 7 + 1));
       }},
      {"one record a page, in place order, past the cache", 5 * kMiB / 2,
       [](OneWritePerRecord& m) {
         for (std::int32_t p = 100; p <= 5 * kMiB / 2 + 3 * 4096; p += 4096)
           m.Apply(p, static_cast<unsigned char>(p >> 12));
       }},
      {"one record a page, in reverse order, past the cache", 5 * kMiB / 2,
       [](OneWritePerRecord& m) {
         for (std::int32_t p = 5 * kMiB / 2 + 3 * 4096; p > 0; p -= 4096)
           m.Apply(p, static_cast<unsigned char>(p >> 12));
       }},
      {"three pages sharing a slot, in turn", 2 * kMiB + 5000,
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
      {"stored pages with untouched ones between, then growth", 64 * kKiB,
       [](OneWritePerRecord& m) {
         for (std::int32_t p : {10, 5 * 4096 + 1, 64 * kKiB, 70 * kKiB, 100 * kKiB, 4096})
           m.Apply(p, static_cast<unsigned char>(p | 1));
       }},
      {"random places over a whole cache", kMiB,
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

TEST(ApplyUndoPatch, SkipsAPatchFileThatCannotBeOpenedWithoutAWord) {
  const struct {
    const char* label;
    Blocker blocker;
  } cases[] = {{"missing", Blocker::None},
               {"read-only", Blocker::ReadOnly},
               {"a directory", Blocker::Directory},
#ifndef _WIN32  // no FIFO lives in a Windows folder
               {"a FIFO", Blocker::Fifo},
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
      ASSERT_TRUE(std::filesystem::create_directory("DOOM2.EXE"));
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
  for (const int fault : {kDeviceFault, kShortTransfer}) {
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

// A stop while pages of the file share slots of the cache: whatever file
// operation fails, every byte holds its old value or its record's, never
// what a failed read left behind; and when loading a page fails, every
// record before it is in the file.
TEST(ApplyUndoPatch, AStopWhilePagesShareSlotsLeavesNothingButRecordsBytes) {
  ScratchDir dir;
  const std::string original = RandomBytes(kMiB + 3 * 4096, 5);
  // Pages 0 to 2 are stored, pages a MiB on push them out of their slots,
  // page 1 comes back, and the last record grows the file.
  const std::int32_t places[] = {1,
                                 4096 + 2000,
                                 2 * 4096 + 4095,
                                 kMiB + 4096 + 10,
                                 kMiB + 10,
                                 kMiB + 2 * 4096 + 10,
                                 4096 + 3000,
                                 kMiB + 3 * 4096 + 500};
  OneWritePerRecord model{"", original};
  for (const std::int32_t place : places) {
    const auto offset = static_cast<std::size_t>(place - 1);
    model.Apply(place, offset < original.size() ? static_cast<unsigned char>(~original[offset]) : 0x77);
  }
  const std::string& expected = model.expected;
  WriteFile("DOOM2.EXE", original);
  WriteFile("superu.qz", model.patch);
  ResetFileOperations();
  ApplyUndoPatch("superu.qz");
  const long operations = FileOperationsDone();
  ASSERT_TRUE(ReadFile("DOOM2.EXE") == expected);

  bool loadFailedAfterRecords = false;
  for (const int fault : {kDeviceFault, kShortTransfer}) {
    for (long nth = 1; nth <= operations; ++nth) {
      SCOPED_TRACE(testing::Message() << "fault " << fault << " at operation " << nth);
      WriteFile("DOOM2.EXE", original);

      const ChildResult child = RunInChild([fault, nth] {
        ResetFileOperations();
        FailFileOperation(nth, fault);
        ApplyUndoPatch("superu.qz");
      });

      ASSERT_TRUE(child.exited);
      const std::string exe = ReadFile("DOOM2.EXE");
      ASSERT_GE(exe.size(), original.size());
      ASSERT_LE(exe.size(), expected.size());
      std::size_t stray = 0;
      for (std::size_t i = 0; i < exe.size(); ++i) {
        const char before = i < original.size() ? original[i] : '\0';
        stray += exe[i] != before && exe[i] != expected[i];
      }
      EXPECT_EQ(stray, 0u) << "bytes that are neither old nor a record's";
      if (child.out.find("reading DOOM2.EXE") == std::string::npos) continue;
      std::size_t applied = 0;
      while (applied < std::size(places) &&
             static_cast<std::size_t>(places[applied]) <= exe.size() &&
             exe[places[applied] - 1] == expected[places[applied] - 1]) {
        ++applied;
      }
      for (std::size_t later = applied; later < std::size(places); ++later) {
        const auto offset = static_cast<std::size_t>(places[later] - 1);
        EXPECT_TRUE(offset >= exe.size() || exe[offset] != expected[offset])
            << "record " << later << " is in, an earlier one is not";
      }
      loadFailedAfterRecords |= applied > 0;
    }
  }
  EXPECT_TRUE(loadFailedAfterRecords) << "no load failed once records were applied";
  ResetFileOperations();
}

}  // namespace
