/*
 * Looks at how the child ended before the error count, so its own signal or nonzero code decides
 * first.
 */
#include "exit_status.h"

namespace host_tool {

int HostExitStatus(const RunSummary& run) {
  if (!run.exit) return 1;
  if (run.exit->signal != 0 && !run.exit->killed) return 128 + run.exit->signal;
  if (run.exit->signal == 0 && run.exit->code != 0) return run.exit->code;
  if (run.errors > 0 || run.exit->beforeQuit || run.exit->killed) return 1;
  return 0;
}

}  // namespace host_tool
