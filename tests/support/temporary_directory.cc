#include "temporary_directory.h"

#include <stdlib.h>

#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "file_contents.h"

namespace test_support {

namespace {

constexpr char kNamePrefix[] = "tessaly-test-";

std::filesystem::path MakeUniqueDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
  // Windows has no mkdtemp: random names until one is new.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / (kNamePrefix + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("cannot create a temporary directory in " + base.string());
#else
  std::string pattern = (base / (std::string(kNamePrefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory in " + base.string());
  }
  return pattern;
#endif
}

}  // namespace

TemporaryDirectory::TemporaryDirectory(std::function<void(const std::filesystem::path&)> forgetFile)
    : path_(MakeUniqueDirectory()), forgetFile_(std::move(forgetFile)) {}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Tests make parts of the tree read-only; removal needs them open again.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  if (forgetFile_) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_regular_file(ignored)) forgetFile_(entry.path());
    }
  }
#ifdef _WIN32
  // The root logger keeps its file open to the end of the process, and remove_all never returns
  // from a tree with a file that is open (its deletion stays pending) under Wine: each entry is
  // removed once, deepest first, and what cannot go yet stays.
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    entries.push_back(entry.path());
  }
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    std::filesystem::remove(*entry, ignored);
  }
  std::filesystem::remove(path_, ignored);
#else
  std::filesystem::remove_all(path_, ignored);
#endif
}

std::string TemporaryDirectory::File(const std::string& name) const {
  return (path_ / name).string();
}

std::filesystem::path TemporaryDirectory::Write(const std::string& name,
                                                std::string_view content) const {
  const std::filesystem::path file = path_ / name;
  WriteWholeFile(file, content);
  return file;
}

}  // namespace test_support
