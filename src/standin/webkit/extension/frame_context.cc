/*
 * Ties a script context to the browser and frame it belongs to, and lets go of both once the
 * context is invalidated.
 */
#include "standin/webkit/extension/frame_context.h"

#include <utility>

#include "standin/webkit/extension/page_browser.h"
#include "standin/webkit/extension/page_frame.h"

namespace webkit_extension {

FrameContext::FrameContext(script::ScriptHost& host, JSGlobalContextRef global,
                           CefRefPtr<PageBrowser> browser, CefRefPtr<PageFrame> frame)
    : script::ScriptContext(host, global), browser_(std::move(browser)), frame_(std::move(frame)) {}

FrameContext::~FrameContext() {
  if (IsValid()) Invalidate();
}

CefRefPtr<CefBrowser> FrameContext::GetBrowser() { return IsValid() ? browser_ : nullptr; }

CefRefPtr<CefFrame> FrameContext::GetFrame() { return IsValid() ? frame_ : nullptr; }

void FrameContext::Invalidate() {
  script::ScriptContext::Invalidate();
  // With the references dropped, a context object still held after its document has gone no longer
  // keeps the browser or frame alive.
  browser_ = nullptr;
  frame_ = nullptr;
}

}  // namespace webkit_extension
