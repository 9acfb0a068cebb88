// A real full disk: on a small tmpfs with no room left, a record past the
// end of the executable cannot extend it, and the run stops with 101.
// Needs the right to mount; skipped, with a message, where it has none.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"
#include "support/stop_line.h"
#include "uninstall/undo_patch.h"

namespace {

constexpr int NoMount = 77;

// Fills the file system with one file until a write fails for want of room.
bool FillDisk() {
  int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  char block[4096] = {};
  for (;;) {
    ssize_t n = write(fd, block, sizeof block);
    if (n < 0) break;
  }
  // Smaller writes take what is left of a partly used page.
  while (write(fd, block, 1) == 1) {
  }
  close(fd);
  return true;
}

TEST(DiskFull, ARecordPastTheEndOfAFullDiskStopsWith101) {
  ScratchDir scratch;
  const char* dir = scratch.Path().c_str();
  ChildResult child = RunInChild([dir] {
    // A private mount namespace, so that nothing is left mounted whatever
    // happens to the child.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0 || chdir(dir) != 0)
      _exit(NoMount);
    WriteFile("DOOM2.EXE", std::string(4096, 'x'));
    // One record 1 MiB past the end, then the disk filled up.
    WriteFile("superu.qz", std::string("\x00\x00\x10\x00" "A", 5));
    if (!FillDisk()) _exit(NoMount);
    ApplyUndoPatch("superu.qz");
  });
  if (child.exited && child.status == NoMount) GTEST_SKIP() << "no right to mount a tmpfs here";
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.status, 101);
  EXPECT_EQ(child.out.rfind(StopLineStart(101), 0), 0u) << child.out;
}

}  // namespace
