/*
 * Creates a uniquely named directory under the test framework's temporary path and deletes it
 * again when the object goes. The free functions read, write and count files in binary, so line
 * ends come back as the bytes that were written.
 */
#include "scratch_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "log/line_lock.h"

namespace logtest {

ScratchDirectory::ScratchDirectory() {
#ifdef _WIN32
  // Windows has no mkdtemp: random names until one is new.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        testing::TempDir() + "log-test-" + std::to_string(random());
    // create_directory returns false for a directory that already exists, so a taken name leads to
    // another draw.
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot create a scratch directory");
#else
  // mkdtemp replaces the X characters in place, so the buffer must be writable and holds the real
  // name afterwards.
  std::string pattern = testing::TempDir() + "log-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

// The line locks of the test's logs would outlive it in shared memory.
ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // This has to come before the removal, because the walk finds the locks' names through the
  // files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    comlib::log::forgetLineLock(entry.path());
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::file(const std::string& name) const { return (path_ / name).string(); }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::size_t countEntries(const std::filesystem::path& directory) {
  const std::filesystem::directory_iterator entries(directory);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

}  // namespace logtest
