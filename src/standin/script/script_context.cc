#include "standin/script/script_context.h"

#include <cstring>

#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_host.h"
#include "standin/script/script_value.h"

namespace script {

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

ScriptContext::ScriptContext(ScriptHost& host, JSContextGroupRef group, JSClassRef globalClass)
    : host_(&host), js_(JSGlobalContextCreateInGroup(group, globalClass)) {
  KeepHelpers();
}

ScriptContext::ScriptContext(ScriptHost& host, JSGlobalContextRef adopted)
    : host_(&host), js_(JSGlobalContextRetain(adopted)) {
  KeepHelpers();
}

void ScriptContext::KeepHelpers() {
  JSObjectRef object = ProtectedMember(js_, global(), "Object");
  if (object) {
    defineProperty_ = ProtectedMember(js_, object, "defineProperty");
    keys_ = ProtectedMember(js_, object, "keys");
    JSValueUnprotect(js_, object);
  }
}

ScriptContext::~ScriptContext() {
  if (IsValid()) ScriptContext::Invalidate();
}

CefRefPtr<CefV8Value> ScriptContext::GetGlobal() {
  if (!IsValid()) return nullptr;
  return V8ValueImpl::FromJS(*this, global());
}

bool ScriptContext::Enter() {
  if (!IsValid()) return false;
  host_->PushContext(*this, true);
  return true;
}

bool ScriptContext::Exit() {
  if (!IsValid()) return false;
  return host_->ExitEntered(*this);
}

bool ScriptContext::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                         CefRefPtr<CefV8Exception>& exception) {
  if (!IsValid()) return false;
  CefRefPtr<ScriptContext> keep(this);
  JsString script(code);
  JSValueRef thrown = nullptr;
  host_->PushContext(*this, true);
  JSValueRef result = JSEvaluateScript(js_, script.get(), nullptr, nullptr, 1, &thrown);
  host_->PopContext();
  if (thrown || !result) {
    exception = ExceptionImpl::FromJS(js_, thrown, &code, 1);
    return false;
  }
  retval = V8ValueImpl::FromJS(*this, result);
  return true;
}

bool ScriptContext::EvalToJson(const CefString& code, std::string& text) {
  if (!IsValid()) return false;
  CefRefPtr<ScriptContext> keep(this);
  JsString script(code);
  JSValueRef exception = nullptr;
  bool ok = true;
  text = "null";
  host_->PushContext(*this, true);
  JSValueRef result = JSEvaluateScript(js_, script.get(), nullptr, nullptr, 1, &exception);
  if (exception || !result) {
    ok = false;
    text = ValueToUtf8(js_, exception);
  } else {
    JSStringRef json = JSValueCreateJSONString(js_, result, 0, &exception);
    if (exception) {
      ok = false;
      text = ValueToUtf8(js_, exception);
    } else if (json) {
      text = JsString::Adopt(json).ToUtf8();
    }
  }
  host_->PopContext();
  return ok;
}

void ScriptContext::RunScript(const CefString& code, const CefString& url, int line) {
  if (!IsValid()) return;
  CefRefPtr<ScriptContext> keep(this);
  JsString script(code);
  JsString source(url);
  JSValueRef exception = nullptr;
  host_->PushContext(*this, true);
  JSEvaluateScript(js_, script.get(), nullptr, url.empty() ? nullptr : source.get(),
                   line < 1 ? 1 : line, &exception);
  host_->PopContext();
  if (exception && IsValid()) host_->ReportUncaught(*this, exception, &code, line);
}

void ScriptContext::CallFunction(JSObjectRef function, JSObjectRef thisObject,
                                 const std::vector<JSValueRef>& arguments) {
  if (!IsValid()) return;
  CefRefPtr<ScriptContext> keep(this);
  JSValueRef exception = nullptr;
  host_->PushContext(*this, true);
  JSObjectCallAsFunction(js_, function, thisObject, arguments.size(), arguments.data(), &exception);
  host_->PopContext();
  if (exception && IsValid()) host_->ReportUncaught(*this, exception, nullptr, 1);
}

void ScriptContext::Track(V8ValueImpl& value) {
  JSValueProtect(js_, value.value_);
  value.tracked_ = true;
  std::lock_guard lock(valuesMutex_);
  value.next_ = values_;
  if (values_) values_->previous_ = &value;
  values_ = &value;
}

void ScriptContext::Untrack(V8ValueImpl& value) {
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
    if (!host_->OnScriptThread()) {
      deferredUnprotects_.push_back(js);
      host_->NoteDeferredUnprotect();
      return;
    }
  }
  JSValueUnprotect(js_, js);
}

void ScriptContext::ApplyDeferredUnprotects() {
  std::vector<JSValueRef> pending;
  {
    std::lock_guard lock(valuesMutex_);
    pending.swap(deferredUnprotects_);
  }
  for (JSValueRef js : pending) Unprotect(js);
}

JSValueRef ScriptContext::PropertyKey(const CefString& name) {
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

bool ScriptContext::DefineProperty(JSObjectRef object, const CefString& key, JSValueRef value,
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

JSValueRef ScriptContext::OwnKeys(JSObjectRef object, JSValueRef* exception) {
  if (!keys_) return nullptr;
  JSValueRef argument = object;
  return JSObjectCallAsFunction(js_, keys_, nullptr, 1, &argument, exception);
}

void ScriptContext::Invalidate() {
  host_->nativeObjects().ReleaseContext(*this);
  for (JSObjectRef helper : {defineProperty_, keys_}) {
    if (helper) Unprotect(helper);
  }
  defineProperty_ = keys_ = nullptr;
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
}

}  // namespace script
