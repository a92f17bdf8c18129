// The system's renderer inside WebKit's web process: the process's script host, its pages and
// their frames' contexts, and the render-process handler's callbacks, driven by WebKit's signals
// and by the frames each page's channel brings. One exists per web process, for its life (the
// process ends without tearing it down).
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/cef_app.h"
#include "engine/cef_task.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_host.h"
#include "standin/script/value_storage.h"
#include "standin/webkit/extension/frame_context.h"
#include "standin/webkit/extension/page_browser.h"

namespace webkit_extension {

class WebHost final : public script::ScriptHost {
 public:
  static WebHost& Instance();

  // Watches the extension's pages and the default script world's frames.
  void Attach(WebKitWebExtension* extension);
  // The renderer's start: OnRenderThreadCreated and OnWebKitInitialized, once.
  void Start(CefRefPtr<CefApp> app);

  // From any thread: the task runs on the web process's main thread after the work queued
  // before it.
  bool PostTask(CefRefPtr<CefTask> task, std::int64_t delayMs);
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
  // Accepted before the first context only; the code runs in every new context before
  // OnContextCreated.
  bool RegisterExtension(const CefString& name, const CefString& code,
                         CefRefPtr<CefV8Handler> handler);

  // WebKit's frame object was finalised.
  void FrameGone(PageFrame& frame);
  // A console call of the page, or an error it did not catch, for the browser process.
  void Console(FrameContext& context, std::string_view level, std::string_view text);
  void PageError(FrameContext& context, const script::PageError& error);
  // The frame's "load" event has fired.
  void Loaded(FrameContext& context);
  // The page set a timeout (+1), or one ran or was cleared (-1).
  void CountTimeouts(FrameContext& context, int change);
  FrameContext* ContextFor(JSContextRef ctx) const;
  // What a page's channel brings, and its end.
  void OnPageFrame(PageBrowser& browser, wire::Frame& frame);
  void OnChannelClosed(PageBrowser& browser) { ClosePage(browser); }
  // Every context of the page released, the browser destroyed for the handler, its channel
  // closed.
  void ClosePage(PageBrowser& browser);
  // The page's kIdle or kCollectGarbage, answered once the work queued before it has run.
  void AwaitIdle(PageBrowser& browser, int request);
  // A full collection now, and the user data of what it collected released.
  void CollectGarbage();
  // Null before the renderer has started, or when the application has no handler.
  CefRenderProcessHandler* handler() const { return handler_.get(); }

  // The script host: script runs on the web process's main thread.
  bool OnScriptThread() const override { return OnMainThread(); }
  script::NativeObjects& nativeObjects() override { return nativeObjects_; }
  void NoteDeferredUnprotect() override;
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
  struct IdleRequest {
    CefRefPtr<PageBrowser> browser;
    int request;
  };

  WebHost();

  static void OnPageCreated(WebKitWebExtension* extension, WebKitWebPage* page, gpointer self);
  static void OnPageGone(gpointer self, GObject* page);
  static gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer self);
  static void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                    WebKitFrame* frame, gpointer self);
  static gboolean OnHousekeeping(gpointer self);

  PageBrowser* BrowserOf(WebKitWebPage* page) const;
  void TakeChannel(PageBrowser& browser, WebKitUserMessage* message);
  void DecideNavigation(PageBrowser& browser, WebKitUserMessage* message);
  void CreateContext(PageBrowser& browser, PageFrame& frame);
  void ReleaseContext(PageFrame& frame);

  void DebugOutput(std::string_view text);

  // After every turn of work of its own: protections dropped elsewhere, collected objects'
  // user data, idle answers.
  void AfterWork();
  void ApplyDeferredUnprotects();
  // Idle is answered from a source below every priority of WebKit's own: a navigation that page
  // script scheduled starts on one of WebKit's zero-delay timers, and its policy request must
  // reach the UI process before the page says it is idle.
  void AnswerIdle();
  static gboolean OnAnswerIdle(gpointer self);

  std::thread::id mainThread_;
  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::map<WebKitWebPage*, CefRefPtr<PageBrowser>> pages_;
  std::unordered_map<JSGlobalContextRef, FrameContext*> contexts_;
  std::vector<Extension> extensions_;
  std::vector<IdleRequest> idleRequests_;
  script::NativeObjects nativeObjects_;
  script::ValueStorage valueStorage_;
  // Tasks posted and not yet run, delayed ones included.
  std::atomic<int> pendingTasks_{0};
  std::atomic<bool> deferredUnprotects_{false};
  guint answerIdleSource_ = 0;
  bool contextCreated_ = false;
  bool started_ = false;
};

}  // namespace webkit_extension
