// A fresh directory for one test, removed with everything in it when the test is done.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace test_support {

class TemporaryDirectory {
 public:
  // `forgetFile` is called for every file still in the tree just before the tree goes, for
  // what a file leaves outside it that its removal would not take along.
  explicit TemporaryDirectory(std::function<void(const std::filesystem::path&)> forgetFile = {});
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside the directory, as the narrow string that the system's file calls take.
  std::string File(const std::string& name) const;
  // Writes a file inside the directory; its path.
  std::filesystem::path Write(const std::string& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
  std::function<void(const std::filesystem::path&)> forgetFile_;
};

}  // namespace test_support
