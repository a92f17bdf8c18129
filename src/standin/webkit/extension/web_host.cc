#include "standin/webkit/extension/web_host.h"

#include <gio/gunixfdlist.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/win32.h"
#include "standin/core/function_task.h"
#include "standin/core/navigation_request.h"
#include "standin/script/js_string.h"
#include "standin/script/script_exception.h"
#include "standin/webkit/extension/page_dispatch.h"
#include "standin/webkit/extension/page_reporting.h"
#include "standin/webkit/extension/webkit_js.h"

// Exported by JavaScriptCore: a full collection that finishes before it returns
// (JSGarbageCollect only schedules one).
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace webkit_extension {

namespace {

constexpr char kChannelMessage[] = "tessaly.channel";
constexpr char kIdleDoneMessage[] = "tessaly.idle-done";
constexpr char kBeforeNavigationMessage[] = "tessaly.before-navigation";

// Objects collected without a request (WebKit collects as the page goes) still give their user
// data back within about this long.
constexpr guint kHousekeepingSeconds = 1;

void Report(const std::string& problem) {
  std::fprintf(stderr, "tessaly-webkit-extension: %s\n", problem.c_str());
}

CefString FrameText(std::int64_t frame) { return CefString(std::to_string(frame)); }

// The collector scans the stack conservatively; stale copies of pointers left below the
// current frame by earlier, deeper calls would keep dropped objects alive.
[[gnu::noinline]] void ScrubStack() {
  char area[32 * 1024];
  std::memset(area, 0, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

struct PostedTask {
  CefRefPtr<CefTask> task;
};

gboolean RunPostedTask(gpointer data) {
  auto* posted = static_cast<PostedTask*>(data);
  posted->task->Execute();
  delete posted;
  return G_SOURCE_REMOVE;
}

}  // namespace

WebHost& WebHost::Instance() {
  static WebHost* const host = new WebHost();
  return *host;
}

WebHost::WebHost() : mainThread_(std::this_thread::get_id()) { SetCurrent(this); }

void WebHost::Attach(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(&WebHost::OnPageCreated), this);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(&WebHost::OnWindowObjectCleared), this);
  g_timeout_add_seconds(kHousekeepingSeconds, &WebHost::OnHousekeeping, this);
}

void WebHost::Start(CefRefPtr<CefApp> app) {
  if (started_) return;
  started_ = true;
  app_ = std::move(app);
  platform::SetDebugOutputSink([this](std::string_view text) { DebugOutput(text); });
  if (app_) handler_ = app_->GetRenderProcessHandler();
  if (!handler_) return;
  handler_->OnRenderThreadCreated(CefListValue::Create());
  handler_->OnWebKitInitialized();
}

bool WebHost::PostTask(CefRefPtr<CefTask> task, std::int64_t delayMs) {
  if (!task) return false;
  pendingTasks_.fetch_add(1, std::memory_order_acq_rel);
  // Attached, never invoked in place: a task posted on the main thread runs after the work
  // that posted it, as the engine's tasks do. Sources of one priority run in the order they
  // were attached.
  GSource* source =
      delayMs > 0 ? g_timeout_source_new(static_cast<guint>(delayMs)) : g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        RunPostedTask(data);
        WebHost& host = Instance();
        host.pendingTasks_.fetch_sub(1, std::memory_order_acq_rel);
        host.AfterWork();
        return G_SOURCE_REMOVE;
      },
      new PostedTask{std::move(task)}, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return true;
}

bool WebHost::RegisterExtension(const CefString& name, const CefString& code,
                                CefRefPtr<CefV8Handler> handler) {
  if (!OnMainThread() || contextCreated_ || name.empty()) return false;
  for (const Extension& extension : extensions_) {
    if (extension.name == name) return false;
  }
  JSGlobalContextRef scratch = JSGlobalContextCreate(nullptr);
  script::JsString script(code);
  const bool compiles = JSCheckScriptSyntax(scratch, script.get(), nullptr, 1, nullptr);
  JSGlobalContextRelease(scratch);
  if (!compiles) return false;
  extensions_.push_back({name, code, std::move(handler)});
  return true;
}

void WebHost::OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto* self = static_cast<WebHost*>(data);
  self->pages_[page] = new PageBrowser(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(&WebHost::OnUserMessage), self);
  g_object_weak_ref(G_OBJECT(page), &WebHost::OnPageGone, self);
}

void WebHost::OnPageGone(gpointer data, GObject* page) {
  auto* self = static_cast<WebHost*>(data);
  auto found = self->pages_.find(reinterpret_cast<WebKitWebPage*>(page));
  if (found == self->pages_.end()) return;
  CefRefPtr<PageBrowser> browser = found->second;
  self->pages_.erase(found);
  browser->PageGone();
  self->ClosePage(*browser);
}

PageBrowser* WebHost::BrowserOf(WebKitWebPage* page) const {
  auto found = pages_.find(page);
  return found == pages_.end() ? nullptr : found->second.get();
}

gboolean WebHost::OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<WebHost*>(data);
  CefRefPtr<PageBrowser> browser = self->BrowserOf(page);
  const char* name = webkit_user_message_get_name(message);
  if (!browser || !name) return FALSE;
  if (std::strcmp(name, kChannelMessage) == 0) {
    self->TakeChannel(*browser, message);
  } else if (std::strcmp(name, kBeforeNavigationMessage) == 0) {
    self->DecideNavigation(*browser, message);
  } else {
    return FALSE;
  }
  self->AfterWork();
  return TRUE;
}

void WebHost::TakeChannel(PageBrowser& browser, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    Report("a channel message without (browser id) and one descriptor was ignored");
    return;
  }
  gint32 id = 0;
  g_variant_get(parameters, "(i)", &id);
  GError* error = nullptr;
  const int fd = g_unix_fd_list_get(fds, 0, &error);
  if (fd < 0) {
    Report(std::string("the page's channel cannot be taken: ") + error->message);
    g_error_free(error);
    return;
  }
  if (!browser.IsOpen() || browser.channel().Attached()) {
    Report("a second channel for browser " + std::to_string(id) + " was refused");
    close(fd);
    return;
  }
  browser.SetIdentifier(id);
  browser.channel().Attach(fd);
  if (handler_) handler_->OnBrowserCreated(&browser);
}

void WebHost::DecideNavigation(PageBrowser& browser, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  bool cancel = false;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sib)"))) {
    const char* url = nullptr;
    gint32 type = NAVIGATION_OTHER;
    gboolean redirect = FALSE;
    g_variant_get(parameters, "(&sib)", &url, &type, &redirect);
    if (type < NAVIGATION_LINK_CLICKED || type > NAVIGATION_OTHER) type = NAVIGATION_OTHER;
    CefRefPtr<CefFrame> main = browser.GetMainFrame();
    if (handler_ && browser.IsOpen() && main) {
      cancel = handler_->OnBeforeNavigation(&browser, main, new engine::NavigationRequest(url),
                                            static_cast<CefNavigationType>(type), redirect);
    }
  } else {
    Report("a navigation question without (url, type, redirect) was answered: go on");
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kBeforeNavigationMessage,
                                                                  g_variant_new("(b)", cancel)));
}

void WebHost::OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                                    gpointer data) {
  auto* self = static_cast<WebHost*>(data);
  CefRefPtr<PageBrowser> browser = self->BrowserOf(page);
  if (!browser || !browser->IsOpen()) return;
  self->CreateContext(*browser, browser->FrameFor(frame));
  self->AfterWork();
}

void WebHost::CreateContext(PageBrowser& browser, PageFrame& frame) {
  CefRefPtr<PageFrame> keepFrame(&frame);
  // WebKit says nothing when a document's context goes; a new one for the same frame is the
  // sign that the last one has.
  ReleaseContext(frame);
  JSGlobalContextRef global = frame.webkit() ? FrameGlobalContext(frame.webkit()) : nullptr;
  if (!global) return;
  contextCreated_ = true;
  CefRefPtr<FrameContext> context(new FrameContext(*this, global, &browser, &frame));
  contexts_[global] = context.get();
  frame.SetContext(context);
  InstallPageReporting(*context);
  for (const Extension& extension : extensions_) {
    context->RunScript(extension.code, extension.name, 1);
  }
  // As in a browser, the context is entered while its handlers run, so they can make values.
  if (handler_ && context->IsValid()) {
    PushContext(*context, true);
    handler_->OnContextCreated(&browser, &frame, context);
    PopContext();
  }
}

void WebHost::ReleaseContext(PageFrame& frame) {
  CefRefPtr<FrameContext> context = frame.context();
  if (!context) return;
  frame.SetContext(nullptr);
  if (handler_ && context->IsValid() && context->browser()) {
    PushContext(*context, true);
    handler_->OnContextReleased(context->browser(), &frame, context);
    PopContext();
  }
  if (context->IsValid()) {
    auto found = contexts_.find(context->js());
    if (found != contexts_.end() && found->second == context.get()) contexts_.erase(found);
    context->Invalidate();
  }
}

void WebHost::FrameGone(PageFrame& frame) {
  PageBrowser* browser = frame.browser();
  ReleaseContext(frame);
  if (browser) browser->RemoveFrame(frame.GetIdentifier());
  frame.Invalidate();
  AfterWork();
}

void WebHost::ClosePage(PageBrowser& page) {
  if (!page.IsOpen()) return;
  CefRefPtr<PageBrowser> browser(&page);
  // Sessions collected earlier still report through this browser.
  nativeObjects_.ReleaseCollected();
  for (const CefRefPtr<PageFrame>& frame : browser->FramesInnermostFirst()) ReleaseContext(*frame);
  if (handler_ && browser->channel().Attached()) handler_->OnBrowserDestroyed(browser);
  browser->Close();
  std::erase_if(idleRequests_,
                [&](const IdleRequest& request) { return request.browser == browser; });
}

void WebHost::OnPageFrame(PageBrowser& browser, wire::Frame& frame) {
  PageDispatch dispatch(*this, browser);
  wire::DispatchRendererFrame(frame, dispatch);
  AfterWork();
}

void WebHost::AwaitIdle(PageBrowser& browser, int request) {
  idleRequests_.push_back({&browser, request});
}

void WebHost::CollectGarbage() {
  if (!contexts_.empty()) {
    ScrubStack();
    JSSynchronousGarbageCollectForDebugging(contexts_.begin()->first);
  }
  nativeObjects_.ReleaseCollected();
}

void WebHost::Console(FrameContext& context, std::string_view level, std::string_view text) {
  PageBrowser* browser = context.browser();
  PageFrame* frame = context.frame();
  if (!browser || !frame || !browser->IsOpen()) return;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, browser->GetIdentifier());
  args->SetString(1, FrameText(frame->GetIdentifier()));
  args->SetString(2, CefString(level));
  args->SetString(3, CefString(text));
  browser->channel().Send(wire::FrameKind::kConsole, args);
}

void WebHost::PageError(FrameContext& context, const script::PageError& error) {
  PageBrowser* browser = context.browser();
  PageFrame* frame = context.frame();
  if (!browser || !frame || !browser->IsOpen()) return;
  const wire::PageErrorReport report{browser->GetIdentifier(),
                                     FrameText(frame->GetIdentifier()).ToString(),
                                     error.message,
                                     error.url,
                                     error.line,
                                     error.column,
                                     error.stack};
  browser->channel().Send(wire::FrameKind::kPageError, report.ToArguments());
}

void WebHost::Loaded(FrameContext& loaded) {
  CefRefPtr<FrameContext> context(&loaded);
  // After the page's own "load" listeners, which run after this one (it was added first).
  PostTask(engine::MakeTask([context] {
             PageBrowser* browser = context->browser();
             PageFrame* frame = context->frame();
             if (!context->IsValid() || !browser || !frame || !browser->IsOpen()) return;
             CefRefPtr<CefListValue> args = CefListValue::Create();
             args->SetInt(0, browser->GetIdentifier());
             args->SetString(1, FrameText(frame->GetIdentifier()));
             args->SetString(2, frame->GetURL());
             args->SetBool(3, frame->IsMain());
             browser->channel().Send(wire::FrameKind::kLoaded, args);
           }),
           0);
}

void WebHost::DebugOutput(std::string_view text) {
  if (!OnMainThread()) {
    std::string copy(text);
    PostTask(engine::MakeTask([this, copy] { DebugOutput(copy); }), 0);
    return;
  }
  // The page whose code is running, or else the first page that has a channel.
  PageBrowser* target = nullptr;
  if (auto* current = static_cast<FrameContext*>(CurrentContext())) target = current->browser();
  for (auto it = pages_.begin(); !target && it != pages_.end(); ++it) {
    if (it->second->IsOpen() && it->second->channel().Attached()) target = it->second.get();
  }
  for (auto it = pages_.begin(); !target && it != pages_.end(); ++it) {
    if (it->second->IsOpen()) target = it->second.get();
  }
  if (!target) return;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, CefString(text));
  target->channel().Send(wire::FrameKind::kDebugOutput, args);
}

FrameContext* WebHost::ContextFor(JSContextRef ctx) const {
  if (!ctx) return nullptr;
  auto found = contexts_.find(JSContextGetGlobalContext(ctx));
  return found == contexts_.end() ? nullptr : found->second;
}

void WebHost::NoteDeferredUnprotect() {
  if (deferredUnprotects_.exchange(true, std::memory_order_acq_rel)) return;
  g_idle_add(
      [](gpointer) -> gboolean {
        Instance().ApplyDeferredUnprotects();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void* WebHost::TakeValueStorage(std::size_t size) {
  return OnMainThread() ? valueStorage_.Take(size) : nullptr;
}

bool WebHost::KeepValueStorage(void* block, std::size_t size) {
  return OnMainThread() && valueStorage_.Keep(block, size);
}

void WebHost::ReportUncaught(script::ScriptContext& scriptContext, JSValueRef exception,
                             const CefString* code, int line) {
  FrameContext* found = ContextFor(scriptContext.js());
  if (!found) return;
  CefRefPtr<FrameContext> context(found);
  JSContextRef ctx = context->js();
  CefRefPtr<script::ExceptionImpl> error =
      script::ExceptionImpl::FromJS(ctx, exception, code, line < 1 ? 1 : line);
  CefRefPtr<script::StackTraceImpl> trace = script::StackTraceImpl::FromJS(ctx, exception);
  if (handler_) {
    PushContext(*context, true);
    handler_->OnUncaughtException(context->browser(), context->frame(), context, error, trace);
    PopContext();
  }
  if (!context->IsValid()) return;
  Console(*context, "error", error->GetMessage().ToString());
  PageError(*context, script::PageErrorOf(ctx, exception));
}

void WebHost::AfterWork() {
  ApplyDeferredUnprotects();
  nativeObjects_.ReleaseCollected();
  AnswerIdle();
}

void WebHost::ApplyDeferredUnprotects() {
  if (!deferredUnprotects_.exchange(false, std::memory_order_acq_rel)) return;
  for (auto& [js, context] : contexts_) context->ApplyDeferredUnprotects();
}

void WebHost::CountTimeouts(FrameContext& context, int change) {
  context.CountTimeouts(change);
  if (change < 0) AfterWork();
}

void WebHost::AnswerIdle() {
  if (idleRequests_.empty() || answerIdleSource_) return;
  answerIdleSource_ = g_idle_add_full(G_PRIORITY_LOW, &WebHost::OnAnswerIdle, this, nullptr);
}

gboolean WebHost::OnAnswerIdle(gpointer data) {
  auto* self = static_cast<WebHost*>(data);
  self->answerIdleSource_ = 0;
  if (self->idleRequests_.empty() || self->pendingTasks_.load(std::memory_order_acquire) > 0) {
    return G_SOURCE_REMOVE;
  }
  // A page's timeout is work the renderer has queued: what it does (a query, a navigation)
  // belongs to the work before idle, as in the stand-in engine.
  for (const auto& [js, context] : self->contexts_) {
    if (context->IsValid() && context->waitingTimeouts() > 0) return G_SOURCE_REMOVE;
  }
  // The answer goes on the engine's own connection to the UI process, not the page's channel:
  // a navigation the page's work started asks the UI process on that connection too, so the UI
  // hears of the navigation before it hears that the page is idle.
  std::vector<IdleRequest> answered;
  answered.swap(self->idleRequests_);
  for (const IdleRequest& request : answered) {
    webkit_web_page_send_message_to_view(
        request.browser->page(),
        webkit_user_message_new(kIdleDoneMessage, g_variant_new("(i)", request.request)), nullptr,
        nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean WebHost::OnHousekeeping(gpointer data) {
  auto* self = static_cast<WebHost*>(data);
  self->ApplyDeferredUnprotects();
  self->nativeObjects_.ReleaseCollected();
  return G_SOURCE_CONTINUE;
}

}  // namespace webkit_extension
