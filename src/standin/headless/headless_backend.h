// The headless engine behind the engine interface's static operations: the script layer's, and
// extensions, tasks and the renderer's loop on the headless renderer.
#pragma once

#include "standin/script/script_backend.h"

namespace headless {

class HeadlessBackend final : public script::ScriptBackend {
 public:
  static HeadlessBackend& Instance();

  bool RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                         CefRefPtr<CefV8Handler> handler) override;

  bool PostTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) override;
  bool CurrentlyOn(CefThreadId threadId) override;

  int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) override;

 private:
  HeadlessBackend() = default;
};

}  // namespace headless

extern "C" engine::Backend* tessaly_headless_backend();
