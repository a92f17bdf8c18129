// The system's renderer inside WebKit's web process: the process's script host, its pages and
// their frames' contexts, and the render-process handler's callbacks. WebKit's signals
// (page_signals.h) and each page's channel (page_dispatch.h) drive it; when it is idle is
// IdleAccounting's to say, and what the collector needs is Collector's. One exists per web
// process, for its life (the process ends without tearing it down).
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/cef_app.h"
#include "engine/cef_task.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_host.h"
#include "standin/script/value_storage.h"
#include "standin/webkit/extension/collector.h"
#include "standin/webkit/extension/frame_context.h"
#include "standin/webkit/extension/idle_accounting.h"
#include "standin/webkit/extension/page_browser.h"

namespace webkit_extension {

class WebHost final : public script::ScriptHost {
 public:
  static WebHost& Instance();

  // Watches the extension's pages and the default script world's frames.
  void Attach(WebKitWebExtension* extension);
  // The renderer's start: OnRenderThreadCreated and OnWebKitInitialized, once.
  void Start(CefRefPtr<CefApp> app);
  // Null before the renderer has started, or when the application has no handler.
  CefRenderProcessHandler* handler() const { return handler_.get(); }

  // From any thread: the task runs on the web process's main thread after the work queued
  // before it.
  bool PostTask(CefRefPtr<CefTask> task, std::int64_t delayMs);
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
  // Accepted before the first context only; the code runs in every new context before
  // OnContextCreated.
  bool RegisterExtension(const CefString& name, const CefString& code,
                         CefRefPtr<CefV8Handler> handler);

  // WebKit's pages, each as the engine interface's browser.
  void AddPage(WebKitWebPage* page);
  void RemovePage(WebKitWebPage* page);
  PageBrowser* BrowserOf(WebKitWebPage* page) const;
  const std::map<WebKitWebPage*, CefRefPtr<PageBrowser>>& pages() const { return pages_; }
  // Every context of the page released, the browser destroyed for the handler, its channel
  // closed.
  void ClosePage(PageBrowser& browser);

  // The frame's new document has its window object: the context of the last one is released
  // and one for the new one created.
  void CreateContext(PageBrowser& browser, PageFrame& frame);
  // WebKit's frame object was finalised.
  void FrameGone(PageFrame& frame);
  FrameContext* ContextFor(JSContextRef ctx) const;
  // The page set a timeout (+1), or one ran or was cleared (-1).
  void CountTimeouts(FrameContext& context, int change);

  // What a page's channel brings, and its end.
  void OnPageFrame(PageBrowser& browser, wire::Frame& frame);
  void OnChannelClosed(PageBrowser& browser) { ClosePage(browser); }
  // The page's kIdle or kCollectGarbage, answered once the work queued before it has run.
  void AwaitIdle(PageBrowser& browser, int request) { idle_.Await(browser, request); }
  // A full collection now, and the user data of what it collected released.
  void CollectGarbage() { collector_.CollectNow(); }

  // After every turn of work of its own: protections dropped elsewhere, collected objects'
  // user data, idle answers.
  void AfterWork();

  // The script host: script runs on the web process's main thread.
  bool OnScriptThread() const override { return OnMainThread(); }
  script::NativeObjects& nativeObjects() override { return nativeObjects_; }
  void NoteDeferredUnprotect() override { collector_.NoteDeferredUnprotect(); }
  void* TakeValueStorage(std::size_t size) override;
  bool KeepValueStorage(void* block, std::size_t size) override;
  void ReportUncaught(script::ScriptContext& context, JSValueRef exception, const CefString* code,
                      int line) override;

 private:
  struct Extension {
    CefString name;
    CefString code;
    CefRefPtr<CefV8Handler> handler;
  };

  WebHost();

  void ReleaseContext(PageFrame& frame);

  std::thread::id mainThread_;
  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::map<WebKitWebPage*, CefRefPtr<PageBrowser>> pages_;
  std::unordered_map<JSGlobalContextRef, FrameContext*> contexts_;
  std::vector<Extension> extensions_;
  script::NativeObjects nativeObjects_;
  script::ValueStorage valueStorage_;
  IdleAccounting idle_{contexts_};
  Collector collector_{contexts_, nativeObjects_};
  bool contextCreated_ = false;
  bool started_ = false;
};

}  // namespace webkit_extension
