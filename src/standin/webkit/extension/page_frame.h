// A frame of a web page (the main frame or an iframe) as the engine interface's frame, over
// WebKit's frame object; it holds the script context of the frame's current document.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <cstdint>

#include "engine/cef_browser.h"
#include "standin/script/script_frame.h"
#include "standin/webkit/extension/frame_context.h"

namespace webkit_extension {

class PageBrowser;

class PageFrame final : public script::ScriptFrame<FrameContext> {
 public:
  // `parent` is 0 for the main frame.
  PageFrame(PageBrowser& browser, WebKitFrame* frame, std::int64_t parent);
  ~PageFrame() override;

  bool IsMain() override { return parent_ == 0; }
  std::int64_t GetIdentifier() override { return id_; }
  // The name its document's window has now (an iframe's name attribute at first).
  CefString GetName() override;
  CefString GetURL() override;
  CefRefPtr<CefFrame> GetParent() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  // As the page's own `location.assign(url)`, so the UI's policy decision sees it.
  void LoadURL(const CefString& url) override;

  // Null once WebKit's frame has gone.
  WebKitFrame* webkit() const { return frame_; }
  PageBrowser* browser() const { return valid() ? browser_ : nullptr; }
  // The frame has gone (WebKit's frame was destroyed, or its page closed).
  void Invalidate();

 private:
  // WebKit has no signal for a frame that goes; its frame object is finalised then.
  static void OnWebKitFrameGone(gpointer self, GObject* frame);

  PageBrowser* browser_;
  WebKitFrame* frame_;  // not owned: watched with a weak reference
  std::int64_t id_;
  std::int64_t parent_;
};

}  // namespace webkit_extension
