// The desktop openers ShellExecuteW starts: a few at a time, each reaped as soon as it ends.
#pragma once

#include <sys/types.h>

#include <functional>

namespace platform {

// Starts an opener with `spawn`, which returns 0 and the opener's process id, or an errno value.
// With as many openers running as the pool allows, nothing is started and the result is EAGAIN,
// as when the system has no room for another process.
int StartOpener(const std::function<int(pid_t*)>& spawn);

}  // namespace platform
