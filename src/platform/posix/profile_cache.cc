#include "platform/posix/profile_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/read_file.h"

namespace platform {

namespace {

using Profile = std::vector<ProfileSection>;

// Larger than any profile a person writes, yet room for the longest value a caller here asks
// for (32 Mi UTF-16 units, which a UTF-16 file spells in 64 MiB). A larger file is refused
// whole rather than read in part: a value cut at an arbitrary byte would be read as a
// different, shorter value.
constexpr off_t kProfileFileLimit = off_t{64} << 20;

// File time stamps step by up to 2 s (FAT keeps modification times so), and a change made
// within the step of an earlier one can leave them as they were. A file changed that recently
// before it was read is read afresh on the next call, so no change is ever missed.
constexpr std::int64_t kTimeStampStepNs = 2'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// What changes whenever the file's content does: another file in its place, a new size, a new
// modification or change time.
struct FileVersion {
  dev_t device;
  ino_t inode;
  off_t size;
  std::int64_t modified;
  std::int64_t changed;

  explicit FileVersion(const struct stat& status)
      : device(status.st_dev),
        inode(status.st_ino),
        size(status.st_size),
        modified(nanoseconds(status.st_mtim)),
        changed(nanoseconds(status.st_ctim)) {}
  bool operator==(const FileVersion&) const = default;
};

// The most recent profile read whose file had settled. One is enough: a process reads its own
// profile, many times over at start-up.
struct Cache {
  std::mutex mutex;
  std::filesystem::path path;
  std::optional<FileVersion> version;
  std::shared_ptr<const Profile> sections;
};

// Never destroyed, as a call may come from a thread that runs while the process exits.
Cache& cache() {
  static Cache* const instance = new Cache;
  return *instance;
}

// The clock file systems stamp changes with; the finer clock can stand ahead of it.
std::int64_t fileClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return nanoseconds(now);
}

}  // namespace

LoadedProfile LoadProfile(const std::filesystem::path& path) {
  // Taken before the file is looked at: a change after this moment gets a later stamp.
  const std::int64_t readFrom = fileClockNow();
  const std::optional<RegularFile> file = RegularFile::Open(path);
  if (!file) return {nullptr, ERROR_FILE_NOT_FOUND};
  const FileVersion version(file->Status());
  Cache& cached = cache();
  {
    const std::lock_guard lock(cached.mutex);
    if (cached.sections && cached.version == version && cached.path == path) {
      return {cached.sections, ERROR_SUCCESS};
    }
  }
  if (version.size > kProfileFileLimit) return {nullptr, ERROR_FILE_TOO_LARGE};
  std::optional<std::string> bytes = file->Read(static_cast<std::size_t>(kProfileFileLimit));
  if (!bytes) return {nullptr, errno == EFBIG ? ERROR_FILE_TOO_LARGE : ERROR_FILE_NOT_FOUND};
  std::wstring text = DecodeProfileBytes(*bytes);
  bytes.reset();
  auto sections = std::make_shared<const Profile>(ParseProfile(text));
  if (version.changed + kTimeStampStepNs < readFrom) {
    const std::lock_guard lock(cached.mutex);
    cached.path = path;
    cached.version = version;
    cached.sections = sections;
  }
  return {std::move(sections), ERROR_SUCCESS};
}

}  // namespace platform
