// Any executable and any patch file: after ApplyUndoPatch, every record
// from position 1 up holds its value (the later record winning), nothing
// before position 1 or in any other file changed, and both files are
// closed again.
//
// Input: one byte giving the executable's size in 16-byte steps, the
// executable, then the patch. Positions are folded into a small range
// around the executable (zero and negative ones included), so that a run
// stays small on disk while every kind of record is tried.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "uninstall/undo_patch.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "undo patch fuzz: %s (%s)\n", what, std::strerror(errno));
  std::abort();
}

void Write(const char* name, const std::vector<std::uint8_t>& bytes) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("cannot create a fixture file");
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    Fail("cannot write a fixture file");
  close(fd);
}

std::vector<std::uint8_t> Read(const char* name) {
  std::vector<std::uint8_t> bytes;
  int fd = open(name, O_RDONLY);
  if (fd < 0) Fail("a fixture file is gone");
  std::uint8_t block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + n);
  close(fd);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Under the directory the fuzzer runs in, which scripts/fuzz removes:
  // a crash leaves its files there.
  static const ScratchDir scratch(ScratchDir::Enter::Yes, ".");
  if (size == 0) return 0;

  const std::size_t exeSize = std::min<std::size_t>(data[0] * 16u, size - 1);
  std::vector<std::uint8_t> exe(data + 1, data + 1 + exeSize);
  std::vector<std::uint8_t> patch(data + 1 + exeSize, data + size);
  // Fold each position into -4 .. exeSize + 64.
  const std::int64_t span = static_cast<std::int64_t>(exeSize) + 69;
  for (std::size_t r = 0; r + 5 <= patch.size(); r += 5) {
    std::uint32_t raw;
    std::memcpy(&raw, &patch[r], 4);
    std::int32_t position = static_cast<std::int32_t>(raw % span) - 4;
    for (int i = 0; i < 4; ++i) patch[r + i] = static_cast<std::uint8_t>(position >> (8 * i));
  }
  const std::vector<std::uint8_t> other = {'k', 'e', 'e', 'p'};
  Write("DOOM2.EXE", exe);
  Write("superu.qz", patch);
  Write("other.qz", other);

  std::vector<std::uint8_t> expected = exe;
  for (std::size_t r = 0; r + 5 <= patch.size(); r += 5) {
    std::int32_t position;
    std::memcpy(&position, &patch[r], 4);
    if (position < 1) continue;
    if (expected.size() < static_cast<std::size_t>(position)) expected.resize(position, 0);
    expected[position - 1] = patch[r + 4];
  }

  const int descriptors = OpenDescriptors();
  ApplyUndoPatch("superu.qz");
  if (OpenDescriptors() != descriptors) Fail("a file was left open");
  if (Read("DOOM2.EXE") != expected) Fail("the executable does not hold the records' bytes");
  if (Read("superu.qz") != patch) Fail("the patch file changed");
  if (Read("other.qz") != other) Fail("another file changed");
  return 0;
}
