#include "temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "log/line_lock.h"
#include "platform/win32.h"

TempDir::TempDir() {
#ifdef _WIN32
  // Windows has no mkdtemp: random names until one is new.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("tessaly-startup-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot create a temporary directory");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-startup-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make parts of the tree read-only; removal needs them writable again.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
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
  // Logs written here leave their line lock in shared memory; it goes with them.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_regular_file(ignored)) comlib::log::forgetLineLock(entry.path());
  }
  std::filesystem::remove_all(path_, ignored);
#endif
}

std::wstring TempDir::moduleDirectory() const {
#ifdef _WIN32
  return path_.wstring() + platform::kPathSeparator;
#else
  return platform::Utf8ToWide(path_.string()) + platform::kPathSeparator;
#endif
}

void TempDir::WriteFile(const std::string& name, std::string_view content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
