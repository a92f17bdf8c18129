// The engine interface's static operations inside WebKit's web process: the script layer's
// values, and extensions, tasks and the renderer's start on the process's WebHost.
#pragma once

#include "standin/script/script_backend.h"

namespace webkit_extension {

class WebKitBackend final : public script::ScriptBackend {
 public:
  static WebKitBackend& Instance();

  bool RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                         CefRefPtr<CefV8Handler> handler) override;

  bool PostTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) override;
  bool CurrentlyOn(CefThreadId threadId) override;

  // Keeps the application and starts its render-process handler, then returns at once: the
  // web process's own main loop, which WebKit runs once its extensions are loaded, drives the
  // renderer from then on.
  int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) override;

 private:
  WebKitBackend() = default;
};

}  // namespace webkit_extension
