// The script context of one document of a web page's frame: the script layer's context over the
// global context WebKit made for the frame, with the browser and frame it belongs to.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "standin/script/script_context.h"

namespace webkit_extension {

class PageBrowser;
class PageFrame;

class FrameContext final : public script::ScriptContext {
 public:
  FrameContext(script::ScriptHost& host, JSGlobalContextRef global, CefRefPtr<PageBrowser> browser,
               CefRefPtr<PageFrame> frame);
  ~FrameContext() override;

  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override;

  // Meaningful only while the context is valid.
  PageBrowser* browser() const { return browser_.get(); }
  PageFrame* frame() const { return frame_.get(); }

  void Invalidate() override;

  // The page's timeouts set and neither run nor cleared: the renderer is not idle while any
  // is left, as the stand-in engine's is not while a timer is queued.
  int waitingTimeouts() const { return waitingTimeouts_; }
  void CountTimeouts(int change) { waitingTimeouts_ += change; }

 private:
  CefRefPtr<PageBrowser> browser_;
  CefRefPtr<PageFrame> frame_;
  int waitingTimeouts_ = 0;
};

}  // namespace webkit_extension
