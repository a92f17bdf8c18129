#include "standin/headless/page_context.h"

#include "standin/headless/browser_impl.h"
#include "standin/headless/page_bindings.h"
#include "standin/headless/renderer_core.h"
#include "standin/script/js_string.h"
#include "standin/script/script_operations.h"

namespace headless {

// The base class takes the window class from the core's bindings, so those must exist before the
// first page context.
PageContext::PageContext(RendererCore& core, CefRefPtr<BrowserImpl> browser,
                         CefRefPtr<FrameImpl> frame, std::string url,
                         std::unique_ptr<dom::Document> document)
    : script::ScriptContext(core, core.group(), core.bindings().windowClass()),
      core_(&core),
      browser_(std::move(browser)),
      frame_(std::move(frame)),
      url_(std::move(url)),
      document_(std::move(document)) {}

PageContext::~PageContext() {
  // The context may have been invalidated earlier by its owner; the test keeps the teardown from
  // running twice.
  if (IsValid()) Invalidate();
}

CefRefPtr<CefBrowser> PageContext::GetBrowser() { return IsValid() ? browser_ : nullptr; }

CefRefPtr<CefFrame> PageContext::GetFrame() { return IsValid() ? frame_ : nullptr; }

void PageContext::AddListener(EventTarget target, std::string type, script::ObjectRef listener) {
  for (const Listener& existing : listeners_) {
    if (existing.target == target && existing.type == type && existing.function == listener) {
      return;
    }
  }
  script::Protect(js(), listener);
  listeners_.push_back({target, std::move(type), listener});
}

void PageContext::RemoveListener(EventTarget target, const std::string& type,
                                 script::ObjectRef listener) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->target == target && it->type == type && it->function == listener) {
      Unprotect(it->function);
      listeners_.erase(it);
      return;
    }
  }
}

std::vector<script::ObjectRef> PageContext::Listeners(EventTarget target,
                                                      const std::string& type) const {
  std::vector<script::ObjectRef> matching;
  for (const Listener& listener : listeners_) {
    if (listener.target == target && listener.type == type) matching.push_back(listener.function);
  }
  return matching;
}

bool PageContext::HasListener(EventTarget target, const std::string& type,
                              script::ObjectRef function) const {
  for (const Listener& listener : listeners_) {
    if (listener.target == target && listener.type == type && listener.function == function) {
      return true;
    }
  }
  return false;
}

int PageContext::AddTimer(script::ValueRef callback, std::vector<script::ValueRef> arguments,
                          std::int64_t delayMs) {
  int id = nextTimerId_++;
  script::Protect(js(), callback);
  for (script::ValueRef argument : arguments) script::Protect(js(), argument);
  CefRefPtr<PageContext> self(this);
  TaskQueue::TimerHandle handle =
      core_->tasks().PostDelayed(MakeTask([self, id] { self->FireTimer(id); }), delayMs);
  timers_.emplace(id, Timer{callback, std::move(arguments), handle});
  return id;
}

void PageContext::ClearTimer(int id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  core_->tasks().Cancel(found->second.handle);
  Unprotect(found->second.callback);
  for (script::ValueRef argument : found->second.arguments) Unprotect(argument);
  timers_.erase(found);
}

void PageContext::FireTimer(int id) {
  if (!IsValid()) return;
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // The timer stays registered while it runs, so whatever ends it meanwhile (clearTimeout,
  // the context's release) also drops its protection.
  found->second.handle = {};
  script::ValueRef callback = found->second.callback;
  std::vector<script::ValueRef> arguments = found->second.arguments;
  CefRefPtr<PageContext> keep(this);
  if (script::IsFunction(js(), callback)) {
    CallFunction(const_cast<script::ObjectRef>(callback), nullptr, arguments);
  } else {
    CefString code(script::ValueToU16(js(), callback));
    RunScript(code, CefString(url_), 1);
  }
  if (IsValid()) ClearTimer(id);
}

void PageContext::SetLocation(script::ObjectRef location) {
  script::Protect(js(), location);
  location_ = location;
}

void PageContext::Invalidate() {
  for (const Listener& listener : listeners_) Unprotect(listener.function);
  listeners_.clear();
  for (auto& [id, timer] : timers_) {
    core_->tasks().Cancel(timer.handle);
    Unprotect(timer.callback);
    for (script::ValueRef argument : timer.arguments) Unprotect(argument);
  }
  timers_.clear();
  if (location_) Unprotect(location_);
  location_ = nullptr;
  if (document_) core_->bindings().ReleaseWrappers(*this);
  script::ScriptContext::Invalidate();
  document_.reset();
  browser_ = nullptr;
  frame_ = nullptr;
}

}  // namespace headless
