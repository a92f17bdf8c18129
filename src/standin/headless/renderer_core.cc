#include "standin/headless/renderer_core.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "standin/headless/browser_impl.h"
#include "standin/headless/page_bindings.h"
#include "standin/script/script_call_scope.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_operations.h"

namespace headless {

namespace {

// Held for a whole PostToCurrent call, so the destructor cannot take the renderer away while a
// task is being queued. Current() reads only the atomic and gives no such guarantee.
std::mutex currentMutex;
std::atomic<RendererCore*> current{nullptr};

// The collector scans the stack conservatively; stale copies of pointers left below the
// current frame by earlier, deeper calls would keep dropped objects alive.
[[gnu::noinline]] void ScrubStack() {
  char area[32 * 1024];
  std::memset(area, 0, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

}  // namespace

RendererCore::RendererCore(CefRefPtr<CefApp> app, std::unique_ptr<Outbox> outbox)
    : app_(std::move(app)),
      outbox_(std::move(outbox)),
      mainThread_(std::this_thread::get_id()),
      group_(script::MakeContextGroup()),
      bindings_(std::make_unique<PageBindings>()) {
  std::lock_guard lock(currentMutex);
  current.store(this, std::memory_order_release);
  SetCurrent(this);
}

RendererCore::~RendererCore() {
  Shutdown();
  {
    std::lock_guard lock(currentMutex);
    current.store(nullptr, std::memory_order_release);
    SetCurrent(nullptr);
  }
  tasks_.Clear();
  nativeObjects_.ReleaseCollected();
  ClearContextStack();
  extensions_.clear();
  handler_ = nullptr;
  bindings_.reset();
  script::ReleaseContextGroup(group_);
}

RendererCore* RendererCore::Current() { return current.load(std::memory_order_acquire); }

bool RendererCore::PostToCurrent(CefRefPtr<CefTask> task, std::int64_t delayMs) {
  std::lock_guard lock(currentMutex);
  RendererCore* core = current.load(std::memory_order_acquire);
  if (!core || !task) return false;
  // A zero or negative delay goes to the plain queue.
  if (delayMs > 0) {
    core->tasks_.PostDelayed(std::move(task), delayMs);
  } else {
    core->tasks_.Post(std::move(task));
  }
  return true;
}

void RendererCore::Start() {
  script::ScriptCallScope turn(group_);
  if (started_) return;
  started_ = true;
  if (app_) handler_ = app_->GetRenderProcessHandler();
  if (!handler_) return;
  handler_->OnRenderThreadCreated(CefListValue::Create());
  handler_->OnWebKitInitialized();
}

// CloseBrowser erases the entry, so the loop takes the first one afresh each time. The final run
// covers tasks that closing queued.
void RendererCore::Shutdown() {
  while (!browsers_.empty()) CloseBrowser(browsers_.begin()->first);
  RunUntilIdle();
}

std::int64_t RendererCore::NextFrameId() {
  // Above 2^32, so both halves of an id carry information.
  static std::atomic<std::int64_t> next{(std::int64_t{1} << 32) + 1};
  // The first id is 4294967297, with 1 in each half. The counter is static, so ids do not repeat
  // when a later renderer runs in the same process.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Off the main thread this gives null and KeepValueStorage refuses the block, so only one thread
// touches the pool and it needs no lock.
void* RendererCore::TakeValueStorage(std::size_t size) {
  return OnMainThread() ? valueStorage_.Take(size) : nullptr;
}

bool RendererCore::KeepValueStorage(void* block, std::size_t size) {
  return OnMainThread() && valueStorage_.Keep(block, size);
}

BrowserImpl* RendererCore::FindBrowser(int id) {
  auto found = browsers_.find(id);
  return found == browsers_.end() ? nullptr : found->second.get();
}

void RendererCore::OpenBrowser(int id) {
  script::ScriptCallScope turn(group_);
  if (FindBrowser(id)) return;
  CefRefPtr<BrowserImpl> browser(new BrowserImpl(*this, id));
  browsers_.emplace(id, browser);
  if (handler_) handler_->OnBrowserCreated(browser);
}

void RendererCore::CloseBrowser(int id) {
  script::ScriptCallScope turn(group_);
  auto found = browsers_.find(id);
  if (found == browsers_.end()) return;
  CefRefPtr<BrowserImpl> browser = found->second;
  // Sessions collected earlier still report through this browser.
  nativeObjects_.ReleaseCollected();
  ReleaseDocument(browser->mainFrame());
  if (handler_) handler_->OnBrowserDestroyed(browser);
  browser->Close();
  browsers_.erase(id);
}

void RendererCore::AddResource(std::string_view url, std::string html) {
  // URLs that differ only in their fragment share one entry, and a later call replaces the earlier
  // content.
  resources_[ResourceKey(url)] = std::move(html);
}

bool RendererCore::DeliverMessage(int browserId, CefRefPtr<CefProcessMessage> message,
                                  bool* known) {
  script::ScriptCallScope turn(group_);
  CefRefPtr<BrowserImpl> browser = FindBrowser(browserId);
  if (known) *known = browser != nullptr;
  if (!browser || !message || !handler_) return false;
  return handler_->OnProcessMessageReceived(browser, PID_BROWSER, message);
}

std::optional<EvalResult> RendererCore::Eval(int browserId, std::int64_t frameId,
                                             const CefString& code) {
  script::ScriptCallScope turn(group_);
  BrowserImpl* browser = FindBrowser(browserId);
  FrameImpl* frame = !browser       ? nullptr
                     : frameId == 0 ? &browser->mainFrame()
                                    : browser->FindFrame(frameId);
  PageContext* found = frame ? frame->context() : nullptr;
  if (!found || !found->IsValid()) return std::nullopt;
  CefRefPtr<PageContext> context(found);
  EvalResult answer;
  answer.ok = context->EvalToJson(code, answer.value);
  return answer;
}

void RendererCore::ApplyDeferredUnprotects() {
  if (!unprotectsDeferred_.exchange(false, std::memory_order_acq_rel)) return;
  for (auto& [js, context] : contexts_) context->ApplyDeferredUnprotects();
}

bool RendererCore::RunOnce() {
  script::ScriptCallScope turn(group_);
  ApplyDeferredUnprotects();
  bool released = nativeObjects_.ReleaseCollected();
  bool ran = tasks_.RunReady();
  return released || ran;
}

bool RendererCore::HasReadyWork() {
  return unprotectsDeferred_.load(std::memory_order_acquire) || nativeObjects_.HasCollected() ||
         tasks_.HasReady();
}

void RendererCore::RunUntilIdle() {
  while (RunOnce()) {
  }
}

void RendererCore::CollectGarbage() {
  if (!contexts_.empty()) {
    ScrubStack();
    script::CollectGarbageNow(contexts_.begin()->first);
    CollectUnreachableNodes();
  }
  nativeObjects_.ReleaseCollected();
}

// Out of line, so that its locals take no room in the frame the collector scans.
[[gnu::noinline]] void RendererCore::CollectUnreachableNodes() {
  // What the collected wrappers held goes too.
  for (auto& [js, context] : contexts_) {
    if (context->IsValid()) bindings_->CollectNodes(js, context->document(), true);
  }
}

// Unlike HasReadyWork, this also counts timers that are not due yet.
bool RendererCore::HasPendingWork() { return tasks_.HasReady() || tasks_.HasTimers(); }

PageContext* RendererCore::ContextFor(script::ContextRef ctx) const {
  if (!ctx) return nullptr;
  auto found = contexts_.find(script::GlobalContextOf(ctx));
  return found == contexts_.end() ? nullptr : found->second;
}

bool RendererCore::RegisterExtension(const CefString& name, const CefString& code,
                                     CefRefPtr<CefV8Handler> handler) {
  if (contextCreated_ || name.empty()) return false;
  for (const Extension& extension : extensions_) {
    if (extension.name == name) return false;
  }
  if (!script::CompilesAsScript(group_, code)) return false;
  extensions_.push_back({name, code, std::move(handler)});
  return true;
}

void RendererCore::ReportUncaught(script::ScriptContext& scriptContext, script::ValueRef exception,
                                  const CefString* code, int line) {
  PageContext* page = ContextFor(scriptContext.js());
  if (!page) return;
  CefRefPtr<PageContext> keep(page);
  PageContext& context = *page;
  script::ContextRef ctx = context.js();
  CefRefPtr<script::ExceptionImpl> error =
      script::ExceptionImpl::FromJS(ctx, exception, code, line < 1 ? 1 : line);
  CefRefPtr<script::StackTraceImpl> trace = script::StackTraceImpl::FromJS(ctx, exception);
  if (handler_) {
    PushContext(context, true);
    handler_->OnUncaughtException(context.browser(), context.frame(), keep, error, trace);
    PopContext();
  }
  if (!context.IsValid()) return;
  Console(context, "error", error->GetMessage().ToString());
  if (context.browser() && context.frame()) {
    outbox_->PageError(context.browser()->GetIdentifier(), context.frame()->GetIdentifier(),
                       script::PageErrorOf(ctx, exception));
  }
}

void RendererCore::Console(PageContext& context, std::string_view level, std::string_view text) {
  // Both are null once the context is invalidated, and late output is then dropped.
  if (!context.browser() || !context.frame()) return;
  outbox_->Console(context.browser()->GetIdentifier(), context.frame()->GetIdentifier(), level,
                   text);
}

}  // namespace headless
