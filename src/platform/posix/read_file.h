// Whole-file reading for the emulation's own files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The bytes of a regular file, or nothing when it cannot be opened or read (errno then says
// why; EINVAL for a path that names no regular file). Opened as RegularFile opens, so a named
// pipe or a device in its place is refused without waiting; close-on-exec, so a program started
// meanwhile by another thread never inherits the descriptor.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// A regular file open for reading, closed with the object. Opening never waits: a named pipe or
// a device in the file's place is refused, never read, so what stands there cannot hold the
// reader up or feed it without end. The descriptor is close-on-exec.
class RegularFile {
 public:
  // Nothing when the path cannot be opened (errno says why) or names no regular file (errno is
  // then EINVAL).
  static std::optional<RegularFile> Open(const std::filesystem::path& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  ~RegularFile();

  // As it was when opened.
  const struct stat& Status() const { return status_; }

  // Its bytes from where reading stands, or nothing when a read fails (errno says why) or there
  // are more than `limit` of them (errno is then EFBIG). A file that grows while it is read is
  // read no further than one byte past the limit.
  std::optional<std::string> Read(std::size_t limit) const;

 private:
  RegularFile(int descriptor, const struct stat& status)
      : descriptor_(descriptor), status_(status) {}

  int descriptor_;
  struct stat status_;
};

}  // namespace platform
