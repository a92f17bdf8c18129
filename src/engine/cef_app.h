// The application and render-process handler interfaces, and the sub-process entry.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_browser.h"
#include "engine/cef_command_line.h"
#include "engine/cef_process_message.h"
#include "engine/cef_string.h"
#include "engine/cef_v8.h"
#include "engine/cef_values.h"

class CefSchemeRegistrar : public virtual CefBase {};
class CefResourceBundleHandler : public virtual CefBase {};
class CefBrowserProcessHandler : public virtual CefBase {};
class CefLoadHandler : public virtual CefBase {};

// Called by the engine on the renderer's main thread. Every reference passed in is released
// by the engine when the call returns.
class CefRenderProcessHandler : public virtual CefBase {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) {}
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  // Before every navigation of any frame; true cancels it and nothing loads.
  virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefNavigationType navigationType,
                                  bool isRedirect) {
    return false;
  }
  // A document's context is ready; its scripts have not run yet.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {}
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context,
                                   CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {}
  // A message from the browser process; true when it was handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                        CefRefPtr<CefProcessMessage> message) {
    return false;
  }
};

class CefApp : public virtual CefBase {
 public:
  virtual void OnBeforeCommandLineProcessing(const CefString& processType,
                                             CefRefPtr<CefCommandLine> commandLine) {}
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// What the process entry received from the system: its instance handle.
struct CefMainArgs {
  explicit CefMainArgs(void* instance) : instance(instance) {}
  void* instance;
};

// The version of the engine interface these headers describe. The engine library compares it
// with its own before running anything.
inline constexpr int kCefApiVersion = 1;

int CefExecuteProcessWithApiVersion(int apiVersion, const CefMainArgs& args,
                                    CefRefPtr<CefApp> application, void* windowsSandboxInfo);

// Runs the sub-process that the command line's `type` switch names and returns its exit code:
// -1 at once without a `type` (the caller would be the browser process); 0 at once for a kind
// other than "renderer", or when the engine library has another API version.
inline int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                             void* windowsSandboxInfo) {
  return CefExecuteProcessWithApiVersion(kCefApiVersion, args, application, windowsSandboxInfo);
}

// Makes the process DPI-aware; call before CefExecuteProcess.
void cef_enable_highdpi_support();
