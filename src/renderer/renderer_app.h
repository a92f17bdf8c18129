// The one application object of a renderer process: the engine's application and its
// render-process handler at once, owning the state the handler's callbacks share.
#pragma once

#include "engine/cef_app.h"
#include "platform/win32.h"
#include "router/query_router.h"

class RendererApp : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  RendererApp();

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;

  void OnWebKitInitialized() override;
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, CefNavigationType navigationType,
                          bool isRedirect) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  ~RendererApp() override;

  // Destroyed in reverse order: the router goes before the settings.
  CefRefPtr<CefDictionaryValue> initializeInfo_;
  CefRefPtr<QueryRouter> messageRouter_;
  SIZE_T restoredMinimumWorkingSetSize_;
  SIZE_T restoredMaximumWorkingSetSize_;
};
