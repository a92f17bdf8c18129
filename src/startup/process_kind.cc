#include "startup/process_kind.h"

#include <string>

ProcessKind ClassifyProcess(CefRefPtr<CefCommandLine> commandLine) {
  if (!commandLine->HasSwitch(u"type")) return ProcessKind::Browser;
  // Compared as bytes: case and blanks matter, as they do to the engine.
  const std::string type = commandLine->GetSwitchValue(u"type").ToString();
  return type == "renderer" ? ProcessKind::Renderer : ProcessKind::Other;
}
