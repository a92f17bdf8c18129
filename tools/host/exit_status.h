// tessaly-host's exit status, from how the child ended and how the run went.
#pragma once

#include <optional>

#include "browser_process/renderer_driver.h"

namespace host_tool {

struct RunSummary {
  std::optional<browser_process::ChildExit> exit;  // empty when the child never started
  int errors = 0;                                  // error events
};

// 128 + S when a signal S the host did not send ended the child; its code when it exited by
// itself with one other than 0; 1 after errors, an early end or a kill by the host; else 0.
int HostExitStatus(const RunSummary& run);

}  // namespace host_tool
