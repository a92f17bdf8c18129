/*
 * Routes the engine's static operations to the current RendererCore, looked up on each call, so
 * registering an extension or asking for the thread gives false while there is none. TID_RENDERER
 * is the one thread served: tasks for other ids are refused. Running the renderer is handed to the
 * IPC loop, and the exported C function gives out the shared instance.
 */
#include "standin/headless/headless_backend.h"

#include <utility>

#include "standin/headless/ipc_renderer.h"
#include "standin/headless/renderer_core.h"

namespace headless {

HeadlessBackend& HeadlessBackend::Instance() {
  // Allocated once and not deleted, so the pointer stays valid even while the process is exiting.
  static HeadlessBackend* backend = new HeadlessBackend();
  return *backend;
}

bool HeadlessBackend::RegisterExtension(const CefString& extensionName,
                                        const CefString& javascriptCode,
                                        CefRefPtr<CefV8Handler> handler) {
  RendererCore* core = RendererCore::Current();
  return core && core->OnMainThread() &&
         core->RegisterExtension(extensionName, javascriptCode, std::move(handler));
}

bool HeadlessBackend::PostTask(CefThreadId threadId, CefRefPtr<CefTask> task,
                               std::int64_t delayMs) {
  return threadId == TID_RENDERER && RendererCore::PostToCurrent(std::move(task), delayMs);
}

bool HeadlessBackend::CurrentlyOn(CefThreadId threadId) {
  RendererCore* core = RendererCore::Current();
  return threadId == TID_RENDERER && core && core->OnMainThread();
}

int HeadlessBackend::RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) {
  return RunIpcRenderer(std::move(application));
}

}  // namespace headless

extern "C" __attribute__((visibility("default"))) engine::Backend* tessaly_headless_backend() {
  return &headless::HeadlessBackend::Instance();
}
