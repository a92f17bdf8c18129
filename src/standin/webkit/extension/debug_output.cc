/*
 * Picks one page's channel to carry a piece of debug text to the UI process, first moving the call
 * to the main thread when it comes from another.
 */
#include "standin/webkit/extension/debug_output.h"

#include <string>

#include "standin/core/function_task.h"
#include "standin/webkit/extension/web_host.h"

namespace webkit_extension {

void SendDebugOutput(WebHost& host, std::string_view text) {
  if (!host.OnMainThread()) {
    // The view's characters belong to the caller and may be gone when the task runs, so the task
    // owns a copy.
    std::string copy(text);
    host.PostTask(engine::MakeTask([&host, copy] { SendDebugOutput(host, copy); }), 0);
    return;
  }
  PageBrowser* target = nullptr;
  if (auto* current = static_cast<FrameContext*>(host.CurrentContext())) {
    // Null for an invalidated context, which leaves the choice to the loops below.
    target = current->browser();
  }
  const auto& pages = host.pages();
  for (auto it = pages.begin(); !target && it != pages.end(); ++it) {
    if (it->second->IsOpen() && it->second->channel().Attached()) target = it->second.get();
  }
  for (auto it = pages.begin(); !target && it != pages.end(); ++it) {
    if (it->second->IsOpen()) target = it->second.get();
  }
  if (!target) return;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, CefString(text));
  target->channel().Send(wire::FrameKind::kDebugOutput, args);
}

}  // namespace webkit_extension
