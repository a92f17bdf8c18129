/*
 * Runs the renderer inside the web process: it owns the pages, maps JavaScript globals to their
 * contexts, and calls the render-process handler. Attach connects WebKit's signals and Start
 * brings up the handler; after that, signals, channel frames and posted tasks drive the work. A
 * context is created for each new document of an open page and released when the next document,
 * the frame's end or the page's closing comes. A turn of work ends in AfterWork, which lets the
 * collector act and then gives the idle answers that are due.
 */
#include "standin/webkit/extension/web_host.h"

#include <utility>

#include "platform/win32.h"
#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"
#include "standin/script/script_exception.h"
#include "standin/webkit/extension/debug_output.h"
#include "standin/webkit/extension/page_dispatch.h"
#include "standin/webkit/extension/page_reporting.h"
#include "standin/webkit/extension/page_signals.h"
#include "standin/webkit/extension/webkit_js.h"

namespace webkit_extension {

namespace {

// Carries the task's reference through GLib, whose callback takes a single plain pointer.
struct PostedTask {
  CefRefPtr<CefTask> task;
};

}  // namespace

WebHost& WebHost::Instance() {
  static WebHost* const host = new WebHost();
  return *host;
}

// The thread that makes the first call to Instance becomes the main thread for every later check,
// so that call must come from the web process's main thread.
WebHost::WebHost() : mainThread_(std::this_thread::get_id()) { SetCurrent(this); }

void WebHost::Attach(WebKitWebExtension* extension) {
  ConnectPageSignals(extension, *this);
  collector_.StartHousekeeping();
}

void WebHost::Start(CefRefPtr<CefApp> app) {
  // A second start is ignored, its application included.
  if (started_) return;
  started_ = true;
  app_ = std::move(app);
  // Set before the handler's first callbacks, so debug output written during them is already
  // carried. Capturing this is sound because the host lives as long as the process.
  platform::SetDebugOutputSink([this](std::string_view text) { SendDebugOutput(*this, text); });
  if (app_) handler_ = app_->GetRenderProcessHandler();
  if (!handler_) return;
  handler_->OnRenderThreadCreated(CefListValue::Create());
  handler_->OnWebKitInitialized();
}

bool WebHost::PostTask(CefRefPtr<CefTask> task, std::int64_t delayMs) {
  if (!task) return false;
  // Counted before the source is attached: with a task posted from another thread, the main loop
  // could otherwise run it, and count it as done, before it was counted as posted.
  idle_.TaskPosted();
  // Attached, never invoked in place: a task posted on the main thread runs after the work
  // that posted it, as the engine's tasks do. Sources of one priority run in the order they
  // were attached.
  GSource* source =
      delayMs > 0 ? g_timeout_source_new(static_cast<guint>(delayMs)) : g_idle_source_new();
  // Idle sources start with a lower priority than timeouts; one shared priority gives both kinds
  // the same standing.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<PostedTask*>(data);
        posted->task->Execute();
        // The task's reference is dropped before the count goes down, so whatever its destruction
        // does comes before an idle answer.
        delete posted;
        WebHost& host = Instance();
        host.idle_.TaskRan();
        host.AfterWork();
        return G_SOURCE_REMOVE;
      },
      new PostedTask{std::move(task)}, nullptr);
  g_source_attach(source, g_main_context_default());
  // The main context holds its own reference to the source from here on, and the callback removes
  // the source after one run.
  g_source_unref(source);
  return true;
}

bool WebHost::RegisterExtension(const CefString& name, const CefString& code,
                                CefRefPtr<CefV8Handler> handler) {
  // Once a context exists, a new extension would be missing from it, so registration ends for good
  // with the first context.
  if (!OnMainThread() || contextCreated_ || name.empty()) return false;
  for (const Extension& extension : extensions_) {
    if (extension.name == name) return false;
  }
  // A throwaway context checks the syntax alone; nothing is run. Code that does not parse is
  // refused here and so does not fail later in each document.
  JSGlobalContextRef scratch = JSGlobalContextCreate(nullptr);
  script::JsString script(code);
  const bool compiles = JSCheckScriptSyntax(scratch, script.get(), nullptr, 1, nullptr);
  JSGlobalContextRelease(scratch);
  if (!compiles) return false;
  extensions_.push_back({name, code, std::move(handler)});
  return true;
}

void WebHost::AddPage(WebKitWebPage* page) { pages_[page] = new PageBrowser(page); }

void WebHost::RemovePage(WebKitWebPage* page) {
  auto found = pages_.find(page);
  if (found == pages_.end()) return;
  // The map may hold the last reference, so one is taken before the entry goes. The browser is
  // told that WebKit's page has gone before ClosePage runs the handler's callbacks.
  CefRefPtr<PageBrowser> browser = found->second;
  pages_.erase(found);
  browser->PageGone();
  ClosePage(*browser);
}

PageBrowser* WebHost::BrowserOf(WebKitWebPage* page) const {
  auto found = pages_.find(page);
  return found == pages_.end() ? nullptr : found->second.get();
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
  // Registered before any script runs, because the native functions and ReportUncaught find the
  // context through this map. The entry is a plain pointer; the frame holds the reference.
  contexts_[global] = context.get();
  frame.SetContext(context);
  InstallPageReporting(*context);
  // Extensions run in the order they were registered, after the reporting wrapper, so their
  // console calls and errors are reported too.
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
  // Detached before the handler is called, so a nested release of the same frame finds no context
  // and the handler hears of it once.
  frame.SetContext(nullptr);
  // The handler is told while the context is still valid and entered, so it can still use the
  // document's values. Invalidating comes last.
  if (handler_ && context->IsValid() && context->browser()) {
    PushContext(*context, true);
    handler_->OnContextReleased(context->browser(), &frame, context);
    PopContext();
  }
  if (context->IsValid()) {
    auto found = contexts_.find(context->js());
    // The entry goes only if it still names this context; one that another context has taken under
    // the same global stays.
    if (found != contexts_.end() && found->second == context.get()) contexts_.erase(found);
    context->Invalidate();
  }
}

void WebHost::FrameGone(PageFrame& frame) {
  // Read first, because the frame gives no browser once it is invalidated. The context is released
  // before that too, while the frame can still be handed to the handler with its browser.
  PageBrowser* browser = frame.browser();
  ReleaseContext(frame);
  if (browser) browser->RemoveFrame(frame.GetIdentifier());
  frame.Invalidate();
  AfterWork();
}

void WebHost::ClosePage(PageBrowser& page) {
  // Both the channel's end and the page's end lead here, as does a quit request; whichever comes
  // first does the work and the others return.
  if (!page.IsOpen()) return;
  CefRefPtr<PageBrowser> browser(&page);
  // Sessions collected earlier still report through this browser.
  nativeObjects_.ReleaseCollected();
  // Inner frames are released before the frames that hold them, and all of them before Close,
  // while the browser is still open for the handler's last messages.
  for (const CefRefPtr<PageFrame>& frame : browser->FramesInnermostFirst()) ReleaseContext(*frame);
  // The counterpart of OnBrowserCreated, which is called when a channel is attached; a page that
  // never had one was not announced and is not ended.
  if (handler_ && browser->channel().Attached()) handler_->OnBrowserDestroyed(browser);
  browser->Close();
  // Idle requests of a closed page have no channel left to be answered on.
  idle_.Forget(*browser);
}

void WebHost::OnPageFrame(PageBrowser& browser, wire::Frame& frame) {
  PageDispatch dispatch(*this, browser);
  wire::DispatchRendererFrame(frame, dispatch);
  AfterWork();
}

FrameContext* WebHost::ContextFor(JSContextRef ctx) const {
  if (!ctx) return nullptr;
  // The key is the global context, so a call from any function inside a document finds the same
  // entry.
  auto found = contexts_.find(JSContextGetGlobalContext(ctx));
  return found == contexts_.end() ? nullptr : found->second;
}

void WebHost::CountTimeouts(FrameContext& context, int change) {
  context.CountTimeouts(change);
  // A new timeout cannot make the renderer idle, so only a count that goes down is worth a check.
  if (change < 0) AfterWork();
}

void WebHost::AfterWork() {
  collector_.AfterWork();
  idle_.AnswerWhenIdle();
}

void* WebHost::TakeValueStorage(std::size_t size) {
  // Value storage is used on the main thread alone and so needs no lock. Other threads get null
  // here, and false from KeepValueStorage, and must allocate and free for themselves.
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
  // The handler has run in between and may have ended the context, whose JavaScript values must
  // not be read after that.
  if (!context->IsValid()) return;
  ReportConsole(*context, "error", error->GetMessage().ToString());
  ReportPageError(*context, script::PageErrorOf(ctx, exception));
}

}  // namespace webkit_extension
