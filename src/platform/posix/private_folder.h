// A folder of one process's own in the temporary directory, for what the stand-ins must keep on
// disk while they run (an X display's cookie, the web-process extensions' links).
//
// Its name says whose it is: PREFIX.PID-START.XXXXXX, START being when that process started
// (clock ticks since boot, as /proc gives it), so a later process given the same pid is told
// apart from its owner. A process ended by SIGKILL cannot remove its folder; the next one that
// makes a folder with the same prefix removes those whose owner is gone, provided they are
// still what such a process made (a directory, not a link, of this user, mode 0700). Links
// inside are removed, never followed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace platform {

class PrivateFolder {
 public:
  // In $TMPDIR, or /tmp when it is not set, after removing what ended owners left there (see
  // above). Empty, with `error` set, when the folder cannot be made.
  static std::unique_ptr<PrivateFolder> Create(const std::string& prefix, std::string* error);
  // Removes the folder and what it holds.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }

  // Removes the folders of `directory` named for `prefix` whose owner is gone.
  static void RemoveAbandoned(const std::string& directory, const std::string& prefix);
  // When the process `pid` started, in clock ticks since boot; empty when there is no such
  // process.
  static std::optional<unsigned long long> StartTime(pid_t pid);

 private:
  explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace platform
