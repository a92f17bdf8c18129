// A process and everything it started, read from /proc: which processes they are and how much
// memory they hold together. A renderer of the WebKit back end is three or more processes (the
// UI process, a web process per page, the network process), one of the headless engine one.
#pragma once

#include <sys/types.h>

#include <vector>

namespace bench {

struct TreeMemory {
  int processes = 0;
  double rssMiB = 0;  // every process's resident set, summed: shared pages count once a process
  double pssMiB = 0;  // proportional shares: shared pages divided among the processes that map them
};

// `root` and its descendants that are alive now, `root` first.
std::vector<pid_t> ProcessTree(pid_t root);
// 0 processes when `root` is gone.
TreeMemory MemoryOfTree(pid_t root);
// Waits up to `timeoutMs` until none of `processes` is alive; false when some still are.
bool AwaitGone(const std::vector<pid_t>& processes, int timeoutMs);

}  // namespace bench
