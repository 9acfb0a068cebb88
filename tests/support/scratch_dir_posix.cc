/*
 * Makes the directory with mkdtemp and, when entering it, holds a descriptor of the one current
 * before, to which the destructor returns before removing the tree.
 */
#include "support/scratch_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path) {
  std::fprintf(stderr, "scratch directory: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::abort();
}

}  // namespace

ScratchDir::ScratchDir(Enter enter, const std::filesystem::path& base) {
  std::filesystem::path parent = base;
  if (parent.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    parent = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  }
  std::string pattern = (parent / "uq-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so from here on pattern names the new
  // directory.
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make one in", parent);
  std::error_code error;
  // Made absolute before the chdir below: a relative base would lead elsewhere from inside the new
  // directory, and the removal needs the path.
  path_ = std::filesystem::absolute(pattern, error);
  if (error) Fail("cannot name", pattern);
  if (enter == Enter::No) return;
  previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (previous_ < 0 || chdir(path_.c_str()) != 0) Fail("cannot enter", path_);
  entered_ = true;
}

ScratchDir::~ScratchDir() {
  if (entered_) {
    if (fchdir(previous_) != 0) Fail("cannot leave", path_);
    close(previous_);
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
