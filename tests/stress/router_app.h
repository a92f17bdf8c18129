// A renderer application for tests in this process: the query router installed in every
// context as the renderer application installs it, and the bridge's `cefNewSession` and an
// `external` function served by one V8Handler per context, with the router where the test can
// count its pending queries.
#pragma once

#include "engine/cef_app.h"
#include "router/query_router.h"

namespace stress {

class RouterApp final : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  static constexpr const char16_t* kExternalFunction = u"hostFunction";

  RouterApp();

  QueryRouter& router() { return *router_; }

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  CefRefPtr<QueryRouter> router_;
};

}  // namespace stress
