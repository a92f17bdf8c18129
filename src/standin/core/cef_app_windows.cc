// The Windows build's sub-process entry. The renderer engine runs on JavaScriptCore and gumbo,
// which exist here for POSIX only, so this build runs every kind of sub-process but the renderer.
#include <cstdio>
#include <optional>
#include <utility>

#include "standin/core/backend.h"
#include "standin/core/sub_process.h"

int CefExecuteProcessWithApiVersion(int apiVersion, const CefMainArgs& args,
                                    CefRefPtr<CefApp> application, void* windowsSandboxInfo) {
  if (const std::optional<int> exitCode = engine::ExitCodeWithoutRenderer(apiVersion)) {
    return *exitCode;
  }
  // A backend that a test installed in the process runs the renderer as it would on POSIX.
  if (engine::Backend* backend = engine::GetBackend()) {
    return backend->RunRenderer(args, std::move(application));
  }
  std::fputs(
      "tessaly: this build has no renderer: its renderer engine runs on JavaScriptCore, "
      "which the engine library has on POSIX only\n",
      stderr);
  return 1;
}
