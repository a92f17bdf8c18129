#include "platform/posix/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/posix/read_file.h"

namespace platform {
namespace {

// What a private folder holds is flat or nearly so; anything deeper is not what one was made
// with, and is left.
constexpr int kMaxRemovedDepth = 8;

std::string TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// Removes what the open folder `folder` holds, never following a link; false when something
// stays.
bool RemoveContents(int folder, int depth) {
  const int listed = dup(folder);
  if (listed < 0) return false;
  DIR* entries = fdopendir(listed);
  if (!entries) {
    close(listed);
    return false;
  }
  bool removedAll = true;
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      removedAll = false;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      const int inner =
          openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool emptied =
          inner >= 0 && depth < kMaxRemovedDepth && RemoveContents(inner, depth + 1);
      if (inner >= 0) close(inner);
      removedAll = emptied && unlinkat(folder, entry->d_name, AT_REMOVEDIR) == 0 && removedAll;
    } else {
      removedAll = unlinkat(folder, entry->d_name, 0) == 0 && removedAll;
    }
  }
  closedir(entries);
  return removedAll;
}

// Removes the folder `name` of the open folder `parent` when it is one this user made private.
void RemovePrivate(int parent, const char* name) {
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  struct stat status {};
  const bool ours =
      fstat(folder, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 07777) == 0700;
  const bool emptied = ours && RemoveContents(folder, 0);
  close(folder);
  if (emptied) unlinkat(parent, name, AT_REMOVEDIR);
}

// PID and START of a name PREFIX.PID-START.XXXXXX; empty for any other name.
std::optional<std::pair<pid_t, unsigned long long>> Owner(std::string_view name,
                                                          std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() < prefix.size() + 1 || name[prefix.size()] != '.') {
    return std::nullopt;
  }
  name.remove_prefix(prefix.size() + 1);
  pid_t pid = 0;
  unsigned long long start = 0;
  const char* end = name.data() + name.size();
  auto [afterPid, pidError] = std::from_chars(name.data(), end, pid);
  if (pidError != std::errc() || pid <= 0 || afterPid == end || *afterPid != '-') {
    return std::nullopt;
  }
  auto [afterStart, startError] = std::from_chars(afterPid + 1, end, start);
  constexpr std::size_t kUniqueLetters = 6;
  if (startError != std::errc() || end - afterStart != 1 + kUniqueLetters || *afterStart != '.') {
    return std::nullopt;
  }
  return std::make_pair(pid, start);
}

}  // namespace

std::optional<unsigned long long> PrivateFolder::StartTime(pid_t pid) {
  const std::optional<std::string> stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  // The command name, in parentheses, may hold blanks and parentheses of its own; the fields
  // after it start with the state, the third, and the start time is the 22nd.
  std::size_t at = stat->rfind(')');
  if (at == std::string::npos) return std::nullopt;
  constexpr int kFieldsToStartTime = 22 - 2;
  for (int field = 0; field < kFieldsToStartTime; ++field) {
    at = stat->find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  unsigned long long start = 0;
  const char* begin = stat->data() + at + 1;
  if (std::from_chars(begin, stat->data() + stat->size(), start).ec != std::errc()) {
    return std::nullopt;
  }
  return start;
}

void PrivateFolder::RemoveAbandoned(const std::string& directory, const std::string& prefix) {
  // Without /proc no owner can be told alive, so none is taken for gone.
  if (!StartTime(getpid())) return;
  const int parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  const int listed = dup(parent);
  DIR* entries = listed < 0 ? nullptr : fdopendir(listed);
  if (!entries) {
    if (listed >= 0) close(listed);
    close(parent);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::optional<std::pair<pid_t, unsigned long long>> owner = Owner(entry->d_name, prefix);
    if (!owner || StartTime(owner->first) == owner->second) continue;
    RemovePrivate(parent, entry->d_name);
  }
  closedir(entries);
  close(parent);
}

std::unique_ptr<PrivateFolder> PrivateFolder::Create(const std::string& prefix,
                                                     std::string* error) {
  const std::string directory = TemporaryDirectory();
  RemoveAbandoned(directory, prefix);
  const std::optional<unsigned long long> start = StartTime(getpid());
  std::string pattern = directory + "/" + prefix + "." + std::to_string(getpid()) + "-" +
                        std::to_string(start.value_or(0)) + ".XXXXXX";
  // mkdtemp makes the folder 0700: no other user can put anything of theirs into it.
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a folder in " + directory + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<PrivateFolder>(new PrivateFolder(pattern));
}

PrivateFolder::~PrivateFolder() {
  const std::size_t slash = path_.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : path_.substr(0, slash);
  const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  RemovePrivate(parent, path_.c_str() + slash + 1);
  close(parent);
}

}  // namespace platform
