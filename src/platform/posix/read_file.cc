#include "platform/posix/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace platform {

namespace {

// Up to `limit` bytes and one more, which tells a file longer than the limit from one that
// just fits.
std::optional<std::string> readUpTo(int descriptor, std::size_t limit) {
  std::string bytes;
  char chunk[8192];
  while (bytes.size() <= limit) {
    const std::size_t wanted = limit - bytes.size() + 1;
    const ssize_t got = read(descriptor, chunk, wanted < sizeof chunk ? wanted : sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return bytes;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  return bytes;
}

void closeKeepingErrno(int descriptor) {
  const int error = errno;
  close(descriptor);
  errno = error;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
  const std::optional<RegularFile> file = RegularFile::Open(path);
  if (!file) return std::nullopt;
  return file->Read(std::numeric_limits<std::size_t>::max() - 1);
}

std::optional<RegularFile> RegularFile::Open(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer; on a regular file it changes
  // nothing.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    closeKeepingErrno(descriptor);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor);
    errno = EINVAL;
    return std::nullopt;
  }
  return RegularFile(descriptor, status);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(other.descriptor_), status_(other.status_) {
  other.descriptor_ = -1;
}

RegularFile::~RegularFile() {
  if (descriptor_ >= 0) closeKeepingErrno(descriptor_);
}

std::optional<std::string> RegularFile::Read(std::size_t limit) const {
  std::optional<std::string> bytes = readUpTo(descriptor_, limit);
  if (bytes && bytes->size() > limit) {
    errno = EFBIG;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace platform
