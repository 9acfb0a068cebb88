/*
 * Reads, writes and lists real files for tests; trouble in writing becomes a test failure, while
 * ReadFile and Exists put a missing file into their answer.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

void WriteFile(const std::string& name, const std::string& bytes, unsigned mode) {
  // A read-only file is replaced too, as root replaces one.
  std::error_code ignored;
  // The error is dropped because the file need not exist yet.
  std::filesystem::permissions(name, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                               ignored);
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "writing " << name;
  }
  // Comes after the block has closed the stream, so a mode without write permission cannot hinder
  // the writing. chmod also sets bits that the umask would mask at creation.
  if (chmod(name.c_str(), mode) != 0) ADD_FAILURE() << "chmod " << name;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& name) {
  std::error_code ignored;
  // A dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
}

std::vector<std::string> Entries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}
