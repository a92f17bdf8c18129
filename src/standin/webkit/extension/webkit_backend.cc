/*
 * Forwards the engine interface's calls to the process's one WebHost and answers for the renderer
 * thread alone: a task or a thread question that names another thread gets false, and the host is
 * not asked.
 */
#include "standin/webkit/extension/webkit_backend.h"

#include <utility>

#include "standin/webkit/extension/web_host.h"

namespace webkit_extension {

WebKitBackend& WebKitBackend::Instance() {
  // Allocated once and never deleted, so no destructor runs at exit while a late caller could
  // still hold the reference.
  static WebKitBackend* const backend = new WebKitBackend();
  return *backend;
}

bool WebKitBackend::RegisterExtension(const CefString& extensionName,
                                      const CefString& javascriptCode,
                                      CefRefPtr<CefV8Handler> handler) {
  return WebHost::Instance().RegisterExtension(extensionName, javascriptCode, std::move(handler));
}

bool WebKitBackend::PostTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) {
  return threadId == TID_RENDERER && WebHost::Instance().PostTask(std::move(task), delayMs);
}

bool WebKitBackend::CurrentlyOn(CefThreadId threadId) {
  return threadId == TID_RENDERER && WebHost::Instance().OnMainThread();
}

int WebKitBackend::RunRenderer(const CefMainArgs&, CefRefPtr<CefApp> application) {
  WebHost::Instance().Start(std::move(application));
  return 0;
}

}  // namespace webkit_extension
