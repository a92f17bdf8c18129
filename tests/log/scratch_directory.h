// A fresh directory for one test, removed with everything in it afterwards, and file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace logtest {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::filesystem::path& path() const { return path_; }
  // A path inside the directory, as the narrow string the appenders take.
  std::string file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
std::size_t countEntries(const std::filesystem::path& directory);

}  // namespace logtest
