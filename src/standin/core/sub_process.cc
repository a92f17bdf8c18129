/*
 * Decides from the caller's API version and the process command line whether a start needs a
 * renderer, and gives an exit code when it does not.
 */
#include "standin/core/sub_process.h"

#include "engine/cef_app.h"
#include "platform/win32.h"

namespace engine {

std::optional<int> ExitCodeWithoutRenderer(int apiVersion) {
  // Tested first, so a mismatched caller gets 0 whatever its command line says.
  if (apiVersion != kCefApiVersion) return 0;
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(CefString(GetCommandLineW()));
  if (!commandLine->HasSwitch(u"type")) return -1;
  if (commandLine->GetSwitchValue(u"type").ToString16() != u"renderer") return 0;
  return std::nullopt;
}

}  // namespace engine
