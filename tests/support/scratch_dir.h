#pragma once
// A scratch directory: fresh, and removed with everything in it at the end.
// It is made under the system's temporary directory, or under the base
// given; by default it is the current directory meanwhile, and the one
// before is current again afterwards. When it cannot be made or entered the
// process ends with a message, since nothing meant for it may land
// anywhere else. The one maker of scratch directories for the tests, the
// fuzzers, the benchmarks and the tools.

#include <filesystem>
#include <string>

class ScratchDir {
 public:
  enum class Enter { Yes, No };

  explicit ScratchDir(Enter enter = Enter::Yes, const std::filesystem::path& base = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Absolute.
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool entered_ = false;
#ifdef _WIN32
  std::string previous_;
#else
  int previous_ = -1;
#endif
};
