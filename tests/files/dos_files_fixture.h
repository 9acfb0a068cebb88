#pragma once
// For the file-service tests of every platform: a scratch directory with the
// fault seam reset, a reader that goes through the services themselves, and
// the check of a table of system errors against the DOS codes they give.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files/dos_files.h"
#include "files/fault_injection.h"
#include "support/test_support.h"

inline std::string Contents(const char* name) {
  DosFile file;
  if (DosOpen(name, 1, &file) != 0) return "<not opened>";
  std::int64_t size = 0;
  EXPECT_EQ(DosFileSize(file, &size), 0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(DosRead(file, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(DosClose(&file), 0);
  return bytes;
}

inline bool Unopened(const DosFile& file) {
#ifdef _WIN32
  return file.handle == nullptr;
#else
  return file.fd == -1;
#endif
}

class FileServices : public ::testing::Test {
 protected:
  void SetUp() override { ResetFileOperations(); }
  void TearDown() override { ResetFileOperations(); }
  ScratchDir dir_;
};

// The DOS code of each operation for a system error it may meet.
struct FaultCase {
  const char* label;
  int fault;
  int open, size, seek, read, write, close, erase;
};

// Makes each operation in turn fail with each case's error, on F.DAT.
// A lock fails as an open does, and an unlock as a close.
template <std::size_t N>
void ExpectEachFaultMapped(const FaultCase (&cases)[N]) {
  WriteFile("F.DAT", "0123456789");
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto failNext = [&c] { FailFileOperation(FileOperationsDone() + 1, c.fault); };
    char buffer[4] = {};
    DosFile file;

    failNext();
    EXPECT_EQ(DosOpen("F.DAT", 1, &file), c.open);
    EXPECT_TRUE(Unopened(file));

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

    DosFile lock;
    failNext();
    EXPECT_EQ(DosLock("F.DAT", &lock), c.open);
    EXPECT_TRUE(Unopened(lock));
    ASSERT_EQ(DosLock("F.DAT", &lock), 0);
    failNext();
    EXPECT_EQ(DosUnlock(&lock), c.close);
    EXPECT_EQ(OpenDescriptors(), descriptors - 1) << "a failed unlock still releases the file";
    ASSERT_EQ(DosLock("F.DAT", &lock), 0) << "and gives the lock up";
    ASSERT_EQ(DosUnlock(&lock), 0);

    failNext();
    EXPECT_EQ(DosErase("F.DAT"), c.erase);
    ASSERT_TRUE(Exists("F.DAT"));
  }
}
