// What the UI process sends a page over its channel, carried out in the page's web process: the
// host's process messages for the render-process handler, evals in the page's frames, idle and
// collection requests, and the page's end.
#pragma once

#include "standin/webkit/extension/page_browser.h"
#include "standin/wire/renderer_frame_handler.h"

namespace webkit_extension {

class WebHost;

class PageDispatch final : public wire::RendererFrameHandler {
 public:
  PageDispatch(WebHost& host, PageBrowser& browser) : host_(host), browser_(&browser) {}

  void OnMessage(int browser, wire::Frame& frame) override;
  void OnEval(const wire::EvalRequest& eval, wire::Frame& frame) override;
  void OnIdle(int request, bool collectGarbage) override;
  void OnQuit() override;
  void OnNotTaken(wire::FrameKind kind) override;

 private:
  WebHost& host_;
  // Kept while its frame is handled: a handler may close the page.
  CefRefPtr<PageBrowser> browser_;
};

}  // namespace webkit_extension
