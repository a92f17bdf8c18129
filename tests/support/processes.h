// What /proc tells about other processes: resident memory, whether a process still runs, and
// whose parent it is.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The fields of /proc/PID/stat that tests ask about: the state letter, the parent, and the
// command name (which may itself hold blanks and parentheses).
struct ProcessStat {
  char state;
  pid_t parent;
  std::string command;
};
// Empty when the process is gone.
std::optional<ProcessStat> ReadStat(pid_t pid);

// The whole of /proc/PID/NAME, or nothing when the process is gone. Read with read(2): a file
// stream throws when the process ends during its read.
std::optional<std::string> ReadProcFile(pid_t pid, const char* name);
// VmRSS of /proc/PID/status, in KiB; empty when the process is gone.
std::optional<long> ResidentKiB(pid_t pid);
// Whether the process exists and has not ended; a zombie has ended.
bool Running(pid_t pid);
// Processes whose parent is `parent`, zombies included.
std::vector<pid_t> ChildrenOf(pid_t parent);

}  // namespace test_support
