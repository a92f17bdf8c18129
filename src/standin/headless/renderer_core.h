// The renderer: browsers and their frames, documents and their script contexts, the task
// queue, and the render-process handler's callbacks. The in-process API and the IPC loop both
// drive one of these; only one exists at a time in a process, and it is the process's script
// host.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/cef_app.h"
#include "standin/headless/dom.h"
#include "standin/headless/in_process.h"
#include "standin/headless/outbox.h"
#include "standin/headless/page_context.h"
#include "standin/headless/task_queue.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_host.h"
#include "standin/script/script_types.h"
#include "standin/script/value_storage.h"

namespace headless {

class BrowserImpl;
class FrameImpl;
class PageBindings;

class RendererCore final : public script::ScriptHost {
 public:
  RendererCore(CefRefPtr<CefApp> app, std::unique_ptr<Outbox> outbox);
  ~RendererCore() override;
  RendererCore(const RendererCore&) = delete;
  RendererCore& operator=(const RendererCore&) = delete;

  // The renderer of this process, if one runs.
  static RendererCore* Current();
  // Posts to the current renderer from any thread; false without one.
  static bool PostToCurrent(CefRefPtr<CefTask> task, std::int64_t delayMs);

  // OnRenderThreadCreated and OnWebKitInitialized.
  void Start();
  // Closes every browser and runs what is queued.
  void Shutdown();

  // What the browser process asks for.
  void OpenBrowser(int id);
  void CloseBrowser(int id);
  // A main-frame navigation; false when OnBeforeNavigation cancelled it. Work the document
  // queued (timers, page navigations) runs later.
  bool Load(int browser, std::string_view url, std::string_view html);
  void AddResource(std::string_view url, std::string html);
  // False when the browser is unknown (`known` false) or the handler did not handle it.
  bool DeliverMessage(int browser, CefRefPtr<CefProcessMessage> message, bool* known);
  // Empty when the browser or frame is unknown or has no document.
  std::optional<EvalResult> Eval(int browser, std::int64_t frame, const CefString& code);
  // Runs the tasks queued now, the timers due now and the releases of collected objects;
  // false when there was nothing to do.
  bool RunOnce();
  // Whether RunOnce would find something to do now.
  bool HasReadyWork();
  // RunOnce until nothing is ready.
  void RunUntilIdle();
  // A full collection; what collected objects held is released before it returns.
  void CollectGarbage();
  bool HasPendingWork();
  BrowserImpl* FindBrowser(int id);

  // The engine's own parts.
  Outbox& outbox() { return *outbox_; }
  TaskQueue& tasks() { return tasks_; }
  PageBindings& bindings() { return *bindings_; }
  script::ContextGroupRef group() const { return group_; }
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
  std::int64_t NextFrameId();

  // The script host: script runs on the renderer's main thread.
  bool OnScriptThread() const override { return OnMainThread(); }
  script::NativeObjects& nativeObjects() override { return nativeObjects_; }
  // Applied at the next RunOnce.
  void NoteDeferredUnprotect() override {
    unprotectsDeferred_.store(true, std::memory_order_release);
  }
  void* TakeValueStorage(std::size_t size) override;
  bool KeepValueStorage(void* block, std::size_t size) override;
  // Reported to OnUncaughtException, then to the page's console.
  void ReportUncaught(script::ScriptContext& context, script::ValueRef exception,
                      const CefString* code, int line) override;

  // The page context of a script context of this renderer.
  PageContext* ContextFor(script::ContextRef ctx) const;

  // Accepted before the first context only, for code that compiles. The code runs in every new
  // context before OnContextCreated. The handler is kept as long as the renderer runs; the code
  // cannot declare native functions (script of this engine has no syntax for them).
  bool RegisterExtension(const CefString& name, const CefString& code,
                         CefRefPtr<CefV8Handler> handler);

  void Console(PageContext& context, std::string_view level, std::string_view text);
  void DispatchEvent(PageContext& context, EventTarget target, const std::string& type);

  // A navigation that page script (or CefFrame::LoadURL) started.
  void NavigateFromPage(FrameImpl& frame, std::string_view url);

 private:
  // Frees the nodes of every page's document that script can no longer reach.
  void CollectUnreachableNodes();
  struct Extension {
    CefString name;
    CefString code;
    CefRefPtr<CefV8Handler> handler;
  };

  // Asks OnBeforeNavigation; reports a cancelled navigation and returns false.
  bool AllowNavigation(FrameImpl& frame, const std::string& url);
  // Resources are looked up without their fragment.
  static std::string ResourceKey(std::string_view url);
  // The content served for a URL; an unknown one gives an empty document and an error.
  std::string ResourceFor(const std::string& url);
  void Commit(FrameImpl& frame, const std::string& url, std::string_view html);
  static constexpr std::size_t kMaxFrames = 1000;
  static constexpr int kMaxFrameDepth = 16;
  std::string RefuseSubFrame(FrameImpl& parent, const std::string& url);
  void LoadSubFrame(FrameImpl& parent, dom::Node& iframe);
  void RunDocument(PageContext& context);
  CefRefPtr<PageContext> CreateContext(FrameImpl& frame, const std::string& url,
                                       std::unique_ptr<dom::Document> document);
  // Releases the frame's document: its sub-frames first, then its own context.
  void ReleaseDocument(FrameImpl& frame);
  void ReleaseContext(PageContext& context);
  void ApplyDeferredUnprotects();

  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::unique_ptr<Outbox> outbox_;
  std::thread::id mainThread_;
  TaskQueue tasks_;
  script::ContextGroupRef group_;
  script::NativeObjects nativeObjects_;
  std::unique_ptr<PageBindings> bindings_;
  std::map<int, CefRefPtr<BrowserImpl>> browsers_;
  std::unordered_map<std::string, std::string> resources_;
  std::unordered_map<script::GlobalContextRef, PageContext*> contexts_;
  std::vector<Extension> extensions_;
  std::atomic<bool> unprotectsDeferred_{false};
  script::ValueStorage valueStorage_;
  bool contextCreated_ = false;
  bool started_ = false;
};

}  // namespace headless
