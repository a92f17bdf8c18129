/*
 * Decides whether a process start runs a renderer and, if so, hands it to a backend.
 * ExecuteProcess first asks ExitCodeWithoutRenderer, so a start that needs no renderer ends before
 * a backend is looked up or loaded. Otherwise it takes the installed backend, or loads and
 * installs one, and returns what RunRenderer gives.
 */
#include "standin/core/sub_process.h"

#include <cstdio>
#include <utility>

#include "engine/cef_app.h"
#include "platform/win32.h"
#include "standin/core/backend.h"

namespace engine {

std::optional<int> ExitCodeWithoutRenderer(int apiVersion) {
  if (apiVersion != kCefApiVersion) return 0;
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(CefString(GetCommandLineW()));
  // Tested before the value, so that a missing switch gives -1 and not the 0 of another kind.
  if (!commandLine->HasSwitch(u"type")) return -1;
  if (commandLine->GetSwitchValue(u"type").ToString16() != u"renderer") return 0;
  return std::nullopt;
}

Backend* BackendFromFactory(BackendFactory factory, const std::string& shownPath) {
  if (!factory) {
    std::fprintf(stderr, "tessaly: the renderer engine %s does not export %s\n", shownPath.c_str(),
                 kHeadlessBackendSymbol);
    return nullptr;
  }
  Backend* backend = factory();
  if (!backend) {
    std::fprintf(stderr, "tessaly: the renderer engine %s gave no engine\n", shownPath.c_str());
  }
  return backend;
}

int ExecuteProcess(int apiVersion, const CefMainArgs& args, CefRefPtr<CefApp> application,
                   Backend* (*loadBackend)()) {
  if (const std::optional<int> exitCode = ExitCodeWithoutRenderer(apiVersion)) return *exitCode;
  Backend* backend = GetBackend();
  if (!backend) {
    backend = loadBackend();
    // A failed load installs nothing.
    if (!backend) return 1;
    SetBackend(backend);
  }
  return backend->RunRenderer(args, std::move(application));
}

}  // namespace engine
