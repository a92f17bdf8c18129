// The one application object of a renderer process: the engine's application and its
// render-process handler at once, owning the state the handler's callbacks share.
#pragma once

#include "engine/cef_app.h"
#include "platform/win32.h"
#include "router/query_router.h"

class RendererApp : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  // Creates the query router for `cefQuery` / `cefQueryCancel`.
  RendererApp();

  // This same object.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;

  // Registers the DOM-ready script extension.
  void OnWebKitInitialized() override;
  // Mail links go to the shell, filtered URLs to the browser process; both are cancelled.
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, CefNavigationType navigationType,
                          bool isRedirect) override;
  // Installs the query functions, the DOM-ready listener, `cefNewSession` and `external`.
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  // The browser's commands (browser_messages.h); the rest is the router's.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  // Releases the router first, then the settings.
  ~RendererApp() override;

  bool StoreInitializeInfo(CefRefPtr<CefListValue> arguments);
  bool CallPageFunction(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> arguments);
  bool ApplyWindowVisibility(CefRefPtr<CefListValue> arguments);

  CefRefPtr<CefDictionaryValue> initializeInfo_;
  CefRefPtr<QueryRouter> messageRouter_;
  // The limits read at the last hide, re-applied at the next show; the trim request until a
  // hide has read them.
  SIZE_T restoredMinimumWorkingSetSize_ = platform::kTrimWorkingSet;
  SIZE_T restoredMaximumWorkingSetSize_ = platform::kTrimWorkingSet;
};
