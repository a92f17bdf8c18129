#include "standin/script/script_context.h"

#include <cstring>

#include "standin/headless/browser_impl.h"
#include "standin/script/js_string.h"
#include "standin/headless/page_bindings.h"
#include "standin/headless/renderer_core.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_value.h"

namespace headless {

namespace {

JSObjectRef ProtectedMember(JSContextRef ctx, JSObjectRef object, const char* name) {
  JsString key(name);
  JSValueRef value = JSObjectGetProperty(ctx, object, key.get(), nullptr);
  if (!value || !JSValueIsObject(ctx, value)) return nullptr;
  JSValueProtect(ctx, value);
  return const_cast<JSObjectRef>(value);
}

JSPropertyAttributes ToJSAttributes(CefV8PropertyAttribute attribute) {
  JSPropertyAttributes result = kJSPropertyAttributeNone;
  if (attribute & V8_PROPERTY_ATTRIBUTE_READONLY) result |= kJSPropertyAttributeReadOnly;
  if (attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM) result |= kJSPropertyAttributeDontEnum;
  if (attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE) result |= kJSPropertyAttributeDontDelete;
  return result;
}

void SetBool(JSContextRef ctx, JSObjectRef object, const char* name, bool value) {
  JsString key(name);
  JSObjectSetProperty(ctx, object, key.get(), JSValueMakeBoolean(ctx, value),
                      kJSPropertyAttributeNone, nullptr);
}

}  // namespace

ContextImpl::ContextImpl(RendererCore& core, CefRefPtr<BrowserImpl> browser,
                         CefRefPtr<FrameImpl> frame, std::string url,
                         std::unique_ptr<dom::Document> document)
    : core_(&core),
      js_(JSGlobalContextCreateInGroup(core.group(), core.bindings().windowClass())),
      browser_(std::move(browser)),
      frame_(std::move(frame)),
      url_(std::move(url)),
      document_(std::move(document)) {
  JSObjectRef object = ProtectedMember(js_, global(), "Object");
  if (object) {
    defineProperty_ = ProtectedMember(js_, object, "defineProperty");
    keys_ = ProtectedMember(js_, object, "keys");
    JSValueUnprotect(js_, object);
  }
}

ContextImpl::~ContextImpl() {
  if (IsValid()) Invalidate();
}

CefRefPtr<CefBrowser> ContextImpl::GetBrowser() { return IsValid() ? browser_ : nullptr; }

CefRefPtr<CefFrame> ContextImpl::GetFrame() { return IsValid() ? frame_ : nullptr; }

CefRefPtr<CefV8Value> ContextImpl::GetGlobal() {
  if (!IsValid()) return nullptr;
  return V8ValueImpl::FromJS(*this, global());
}

bool ContextImpl::Enter() {
  if (!IsValid()) return false;
  core_->PushContext(*this, true);
  return true;
}

bool ContextImpl::Exit() {
  if (!IsValid()) return false;
  return core_->ExitEntered(*this);
}

bool ContextImpl::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                       CefRefPtr<CefV8Exception>& exception) {
  if (!IsValid()) return false;
  CefRefPtr<ContextImpl> keep(this);
  JsString script(code);
  JSValueRef thrown = nullptr;
  core_->PushContext(*this, true);
  JSValueRef result = JSEvaluateScript(js_, script.get(), nullptr, nullptr, 1, &thrown);
  core_->PopContext();
  if (thrown || !result) {
    exception = ExceptionImpl::FromJS(js_, thrown, &code, 1);
    return false;
  }
  retval = V8ValueImpl::FromJS(*this, result);
  return true;
}

void ContextImpl::Track(V8ValueImpl& value) {
  JSValueProtect(js_, value.value_);
  value.tracked_ = true;
  std::lock_guard lock(valuesMutex_);
  value.next_ = values_;
  if (values_) values_->previous_ = &value;
  values_ = &value;
}

void ContextImpl::Untrack(V8ValueImpl& value) {
  // Set only while the value is held, so it cannot change under this last release.
  if (!value.tracked_) return;
  JSValueRef js;
  {
    std::lock_guard lock(valuesMutex_);
    js = value.value_;
    if (!js) return;
    if (value.previous_) {
      value.previous_->next_ = value.next_;
    } else {
      values_ = value.next_;
    }
    if (value.next_) value.next_->previous_ = value.previous_;
    value.value_ = nullptr;
    if (!core_->OnMainThread()) {
      deferredUnprotects_.push_back(js);
      core_->NoteDeferredUnprotect();
      return;
    }
  }
  JSValueUnprotect(js_, js);
}

void ContextImpl::ApplyDeferredUnprotects() {
  std::vector<JSValueRef> pending;
  {
    std::lock_guard lock(valuesMutex_);
    pending.swap(deferredUnprotects_);
  }
  for (JSValueRef js : pending) Unprotect(js);
}

JSValueRef ContextImpl::PropertyKey(const CefString& name) {
  const std::u16string& units = name.ToString16();
  // Any spread of the names over the slots does; the name itself tells a hit.
  const std::size_t spread =
      units.empty() ? 0 : units.size() * 7 + units.front() * 3 + units.back();
  CachedKey& slot = cachedKeys_[spread % kCachedKeys];
  if (slot.name.size() == units.size() &&
      std::memcmp(slot.name.data(), units.data(), units.size() * sizeof(char16_t)) == 0) {
    if (!slot.key) {
      slot.key = MakeString(js_, name);
      JSValueProtect(js_, slot.key);
    }
    return slot.key;
  }
  if (slot.key) Unprotect(slot.key);
  slot.key = nullptr;
  slot.name = units;
  return MakeString(js_, name);
}

bool ContextImpl::DefineProperty(JSObjectRef object, const CefString& key, JSValueRef value,
                                 CefV8PropertyAttribute attribute, JSValueRef* exception) {
  JsString name(key);
  *exception = nullptr;
  if (!JSObjectHasProperty(js_, object, name.get())) {
    JSObjectSetProperty(js_, object, name.get(), value, ToJSAttributes(attribute), exception);
    return *exception == nullptr;
  }
  // The name exists (here or on the prototype chain): only a definition replaces it with
  // exactly these attributes.
  if (!defineProperty_) return false;
  JSObjectRef descriptor = JSObjectMake(js_, nullptr, nullptr);
  JsString valueKey("value");
  JSObjectSetProperty(js_, descriptor, valueKey.get(), value, kJSPropertyAttributeNone, nullptr);
  SetBool(js_, descriptor, "writable", !(attribute & V8_PROPERTY_ATTRIBUTE_READONLY));
  SetBool(js_, descriptor, "enumerable", !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM));
  SetBool(js_, descriptor, "configurable", !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE));
  JSValueRef arguments[] = {object, JSValueMakeString(js_, name.get()), descriptor};
  JSObjectCallAsFunction(js_, defineProperty_, nullptr, 3, arguments, exception);
  return *exception == nullptr;
}

JSValueRef ContextImpl::OwnKeys(JSObjectRef object, JSValueRef* exception) {
  if (!keys_) return nullptr;
  JSValueRef argument = object;
  return JSObjectCallAsFunction(js_, keys_, nullptr, 1, &argument, exception);
}

void ContextImpl::AddListener(EventTarget target, std::string type, JSObjectRef listener) {
  for (const Listener& existing : listeners_) {
    if (existing.target == target && existing.type == type && existing.function == listener) {
      return;
    }
  }
  JSValueProtect(js_, listener);
  listeners_.push_back({target, std::move(type), listener});
}

void ContextImpl::RemoveListener(EventTarget target, const std::string& type,
                                 JSObjectRef listener) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->target == target && it->type == type && it->function == listener) {
      Unprotect(it->function);
      listeners_.erase(it);
      return;
    }
  }
}

std::vector<JSObjectRef> ContextImpl::Listeners(EventTarget target,
                                                const std::string& type) const {
  std::vector<JSObjectRef> matching;
  for (const Listener& listener : listeners_) {
    if (listener.target == target && listener.type == type) matching.push_back(listener.function);
  }
  return matching;
}

bool ContextImpl::HasListener(EventTarget target, const std::string& type,
                              JSObjectRef function) const {
  for (const Listener& listener : listeners_) {
    if (listener.target == target && listener.type == type && listener.function == function) {
      return true;
    }
  }
  return false;
}

int ContextImpl::AddTimer(JSValueRef callback, std::vector<JSValueRef> arguments,
                          std::int64_t delayMs) {
  int id = nextTimerId_++;
  JSValueProtect(js_, callback);
  for (JSValueRef argument : arguments) JSValueProtect(js_, argument);
  CefRefPtr<ContextImpl> self(this);
  TaskQueue::TimerHandle handle =
      core_->tasks().PostDelayed(MakeTask([self, id] { self->FireTimer(id); }), delayMs);
  timers_.emplace(id, Timer{callback, std::move(arguments), handle});
  return id;
}

void ContextImpl::ClearTimer(int id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  core_->tasks().Cancel(found->second.handle);
  Unprotect(found->second.callback);
  for (JSValueRef argument : found->second.arguments) Unprotect(argument);
  timers_.erase(found);
}

void ContextImpl::FireTimer(int id) {
  if (!IsValid()) return;
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // The timer stays registered while it runs, so whatever ends it meanwhile (clearTimeout,
  // the context's release) also drops its protection.
  found->second.handle = {};
  JSValueRef callback = found->second.callback;
  std::vector<JSValueRef> arguments = found->second.arguments;
  CefRefPtr<ContextImpl> keep(this);
  if (JSValueIsObject(js_, callback) && JSObjectIsFunction(js_, const_cast<JSObjectRef>(callback))) {
    core_->CallPageFunction(*this, const_cast<JSObjectRef>(callback), nullptr, arguments);
  } else {
    CefString code(ValueToU16(js_, callback));
    core_->RunScript(*this, code, CefString(url_), 1);
  }
  if (IsValid()) ClearTimer(id);
}

void ContextImpl::SetLocation(JSObjectRef location) {
  JSValueProtect(js_, location);
  location_ = location;
}

void ContextImpl::Invalidate() {
  for (const Listener& listener : listeners_) Unprotect(listener.function);
  listeners_.clear();
  for (auto& [id, timer] : timers_) {
    core_->tasks().Cancel(timer.handle);
    Unprotect(timer.callback);
    for (JSValueRef argument : timer.arguments) Unprotect(argument);
  }
  timers_.clear();
  for (JSObjectRef helper : {defineProperty_, keys_, location_}) {
    if (helper) Unprotect(helper);
  }
  defineProperty_ = keys_ = location_ = nullptr;
  for (CachedKey& slot : cachedKeys_) {
    if (slot.key) Unprotect(slot.key);
    slot = CachedKey{};
  }
  {
    std::lock_guard lock(valuesMutex_);
    for (V8ValueImpl* value = values_; value;) {
      V8ValueImpl* next = value->next_;
      Unprotect(value->value_);
      value->value_ = nullptr;
      value->previous_ = value->next_ = nullptr;
      value = next;
    }
    values_ = nullptr;
    for (JSValueRef js : deferredUnprotects_) Unprotect(js);
    deferredUnprotects_.clear();
    valid_.store(false, std::memory_order_release);
  }
  JSGlobalContextRelease(js_);
  document_.reset();
  browser_ = nullptr;
  frame_ = nullptr;
}

}  // namespace headless
