/*
 * Runs code and calls functions in one global script context, and keeps the script values that
 * native wrappers hold there. Evaluation pushes the context on the host's stack and opens a
 * ScriptCallScope, so unprotected values made on the way end with the outermost scope. Wrappers
 * join a linked list through Track and leave it through Untrack, which may happen on another
 * thread; the mutex guards that list and the queue of postponed unprotects. Invalidate gives up
 * what is still protected and then the context itself, after which the entry points refuse to
 * work.
 */
#include "standin/script/script_context.h"

#include <cstring>

#include "standin/script/js_string.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_exception.h"
#include "standin/script/script_host.h"
#include "standin/script/script_value.h"

namespace script {

namespace {

// Null when the member is missing, throws or is not an object. Otherwise the caller holds one
// protection and must undo it.
ObjectRef ProtectedMember(ContextRef ctx, ObjectRef object, const char* name) {
  ValueRef value = GetProperty(ctx, object, name);
  if (!IsObject(ctx, value)) return nullptr;
  Protect(ctx, value);
  return const_cast<ObjectRef>(value);
}

PropertyAttributes ToAttributes(CefV8PropertyAttribute attribute) {
  PropertyAttributes result = kAttributeNone;
  if (attribute & V8_PROPERTY_ATTRIBUTE_READONLY) result |= kAttributeReadOnly;
  if (attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM) result |= kAttributeDontEnum;
  if (attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE) result |= kAttributeDontDelete;
  return result;
}

}  // namespace

ScriptContext::ScriptContext(ScriptHost& host, ContextGroupRef group, ClassRef globalClass)
    : host_(&host), js_(MakeGlobalContext(group, globalClass)) {
  KeepHelpers();
}

// Retains the adopted context because Invalidate releases js_ whichever constructor ran.
ScriptContext::ScriptContext(ScriptHost& host, GlobalContextRef adopted)
    : host_(&host), js_(RetainGlobalContext(adopted)) {
  KeepHelpers();
}

void ScriptContext::KeepHelpers() {
  // The functions are taken once, at construction, so script that later replaces
  // Object.defineProperty or Object.keys does not change what DefineProperty and OwnKeys call.
  ObjectRef object = ProtectedMember(js_, global(), "Object");
  if (object) {
    defineProperty_ = ProtectedMember(js_, object, "defineProperty");
    keys_ = ProtectedMember(js_, object, "keys");
    // Object was needed just for the two lookups; the members have protections of their own.
    Unprotect(object);
  }
}

ScriptContext::~ScriptContext() {
  // The check keeps the context from being released twice when Invalidate has already run.
  if (IsValid()) ScriptContext::Invalidate();
}

CefRefPtr<CefV8Value> ScriptContext::GetGlobal() {
  if (!IsValid()) return nullptr;
  return V8ValueImpl::FromJS(*this, global());
}

// Each successful Enter needs an Exit: the scope opened here stays open between them and keeps the
// values made meanwhile alive.
bool ScriptContext::Enter() {
  if (!IsValid()) return false;
  host_->PushContext(*this, true);
  enteredScopes_.push_back(std::make_unique<ScriptCallScope>(js_));
  return true;
}

bool ScriptContext::Exit() {
  if (!IsValid() || !host_->ExitEntered(*this)) return false;
  // The innermost entry of the stack was this context's: so is the last scope it opened.
  if (!enteredScopes_.empty()) enteredScopes_.pop_back();
  return true;
}

bool ScriptContext::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                         CefRefPtr<CefV8Exception>& exception) {
  if (!IsValid()) return false;
  // Script may drop the last outside reference to this context while it runs; this one keeps the
  // members usable until the function returns.
  CefRefPtr<ScriptContext> keep(this);
  // Native code may call from outside any call into script: what this call makes ends with it.
  ScriptCallScope call(js_);
  ValueRef thrown = nullptr;
  host_->PushContext(*this, true);
  ValueRef result = EvaluateScript(js_, code, CefString(), 1, &thrown);
  host_->PopContext();
  // A null result counts as failure even if no exception was delivered, so `thrown` may be null in
  // the line below.
  if (thrown || !result) {
    exception = ExceptionImpl::FromJS(js_, thrown, &code, 1);
    return false;
  }
  retval = V8ValueImpl::FromJS(*this, result);
  return true;
}

// True with JSON text, or false with the exception's text. A result that has no JSON form, such as
// undefined, succeeds and leaves the text "null".
bool ScriptContext::EvalToJson(const CefString& code, std::string& text) {
  if (!IsValid()) return false;
  CefRefPtr<ScriptContext> keep(this);
  ScriptCallScope call(js_);
  ValueRef exception = nullptr;
  bool ok = true;
  text = "null";
  host_->PushContext(*this, true);
  ValueRef result = EvaluateScript(js_, code, CefString(), 1, &exception);
  if (exception || !result) {
    ok = false;
    text = ValueToUtf8(js_, exception);
  } else {
    // Serializing can run script, such as a toJSON method, and can throw. It therefore happens
    // before PopContext, and its exception is reported like one from the evaluation.
    std::optional<std::string> json = JsonText(js_, result, &exception);
    if (exception) {
      ok = false;
      text = ValueToUtf8(js_, exception);
    } else if (json) {
      text = std::move(*json);
    }
  }
  host_->PopContext();
  return ok;
}

void ScriptContext::RunScript(const CefString& code, const CefString& url, int line) {
  if (!IsValid()) return;
  CefRefPtr<ScriptContext> keep(this);
  ScriptCallScope call(js_);
  ValueRef exception = nullptr;
  host_->PushContext(*this, true);
  EvaluateScript(js_, code, url, line, &exception);
  host_->PopContext();
  // The script that just ran may have invalidated the context, so validity is asked again before
  // reporting.
  if (exception && IsValid()) host_->ReportUncaught(*this, exception, &code, line);
}

void ScriptContext::CallFunction(ObjectRef function, ObjectRef thisObject,
                                 const std::vector<ValueRef>& arguments) {
  if (!IsValid()) return;
  CefRefPtr<ScriptContext> keep(this);
  ScriptCallScope call(js_);
  ValueRef exception = nullptr;
  host_->PushContext(*this, true);
  CallAsFunction(js_, function, thisObject, arguments.size(), arguments.data(), &exception);
  host_->PopContext();
  if (exception && IsValid()) host_->ReportUncaught(*this, exception, nullptr, 1);
}

void ScriptContext::Track(V8ValueImpl& value) {
  // The protection keeps the script value alive for as long as the wrapper is on the list; Untrack
  // or Invalidate undoes it.
  Protect(js_, value.value_);
  value.tracked_ = true;
  std::lock_guard lock(valuesMutex_);
  // The wrapper goes in at the head, so its previous_ stays null, which is how Untrack recognizes
  // the head.
  value.next_ = values_;
  if (values_) values_->previous_ = &value;
  values_ = &value;
}

void ScriptContext::Untrack(V8ValueImpl& value) {
  // Set only while the value is held, so it cannot change under this last release.
  if (!value.tracked_) return;
  ValueRef js;
  {
    std::lock_guard lock(valuesMutex_);
    js = value.value_;
    // Null means Invalidate has already unprotected the value and taken the wrapper off the list,
    // so nothing is left to undo.
    if (!js) return;
    if (value.previous_) {
      value.previous_->next_ = value.next_;
    } else {
      values_ = value.next_;
    }
    if (value.next_) value.next_->previous_ = value.previous_;
    value.value_ = nullptr;
    // The engine's values may be touched on the script thread only. Elsewhere the handle is queued
    // under the lock, and the host is told that one waits.
    if (!host_->OnScriptThread()) {
      deferredUnprotects_.push_back(js);
      host_->NoteDeferredUnprotect();
      return;
    }
  }
  Unprotect(js);
}

void ScriptContext::ApplyDeferredUnprotects() {
  // Swapping the queue out keeps the lock short: other threads can go on queuing while the values
  // are unprotected.
  std::vector<ValueRef> pending;
  {
    std::lock_guard lock(valuesMutex_);
    pending.swap(deferredUnprotects_);
  }
  for (ValueRef js : pending) Unprotect(js);
}

// A name's first use only records it, the second makes and protects its key, and later ones reuse
// that key. A name seen once thus costs no protection, though two names sharing a slot keep
// evicting each other. For "id" the spread is 2 * 7 + 105 * 3 + 100 = 429, taken modulo the number
// of slots.
ValueRef ScriptContext::PropertyKey(const CefString& name) {
  const std::u16string& units = name.ToString16();
  // Any spread of the names over the slots does; the name itself tells a hit.
  const std::size_t spread =
      units.empty() ? 0 : units.size() * 7 + units.front() * 3 + units.back();
  CachedKey& slot = cachedKeys_[spread % kCachedKeys];
  if (slot.name.size() == units.size() &&
      std::memcmp(slot.name.data(), units.data(), units.size() * sizeof(char16_t)) == 0) {
    if (!slot.key) {
      slot.key = MakeString(js_, name);
      Protect(js_, slot.key);
    }
    return slot.key;
  }
  if (slot.key) Unprotect(slot.key);
  slot.key = nullptr;
  slot.name = units;
  // This key is not protected, so it lasts just as long as an ordinary new handle.
  return MakeString(js_, name);
}

bool ScriptContext::DefineProperty(ObjectRef object, const CefString& key, ValueRef value,
                                   CefV8PropertyAttribute attribute, ValueRef* exception) {
  // The key as script's own string, so that any text (an unpaired surrogate, a NUL) names it.
  ValueRef name = MakeString(js_, key);
  *exception = nullptr;
  // Takes an exception thrown by the check itself, which is not reported. The check then answers
  // false, and the plain set below decides the outcome.
  ValueRef unanswered = nullptr;
  if (!HasPropertyForKey(js_, object, name, &unanswered)) {
    SetPropertyForKey(js_, object, name, value, ToAttributes(attribute), exception);
    return *exception == nullptr;
  }
  // The name exists (here or on the prototype chain): only a definition replaces it with
  // exactly these attributes.
  if (!defineProperty_) return false;
  // All four fields are given because defineProperty keeps an existing property's attribute when
  // the descriptor omits it. Read-only alone, for example, gives writable false and the other two
  // true.
  ObjectRef descriptor = MakeObject(js_);
  SetProperty(js_, descriptor, "value", value);
  SetProperty(js_, descriptor, "writable",
              Boolean(js_, !(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)));
  SetProperty(js_, descriptor, "enumerable",
              Boolean(js_, !(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)));
  SetProperty(js_, descriptor, "configurable",
              Boolean(js_, !(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)));
  ValueRef arguments[] = {object, name, descriptor};
  // A refused definition, as on a frozen object, throws a TypeError; that lands in `exception` and
  // makes the result false.
  CallAsFunction(js_, defineProperty_, nullptr, 3, arguments, exception);
  return *exception == nullptr;
}

ValueRef ScriptContext::OwnKeys(ObjectRef object, ValueRef* exception) {
  if (!keys_) return nullptr;
  ValueRef argument = object;
  // Object.keys lists the object's own enumerable string keys, so inherited, hidden and symbol
  // keys are absent.
  return CallAsFunction(js_, keys_, nullptr, 1, &argument, exception);
}

void ScriptContext::Invalidate() {
  // What depends on the context is given up first and js_ itself last, since unprotecting needs
  // the engine's context to be there still.
  host_->nativeObjects().ReleaseContext(*this);
  for (ObjectRef helper : {defineProperty_, keys_}) {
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
      // The next wrapper is read before the links are cleared. Clearing value_ as well makes a
      // later Untrack of this wrapper return without doing anything.
      V8ValueImpl* next = value->next_;
      Unprotect(value->value_);
      value->value_ = nullptr;
      value->previous_ = value->next_ = nullptr;
      value = next;
    }
    values_ = nullptr;
    // Handles queued by other threads are settled here, because js_ is released below and no later
    // turn could do it.
    for (ValueRef js : deferredUnprotects_) Unprotect(js);
    deferredUnprotects_.clear();
    valid_.store(false, std::memory_order_release);
  }
  while (!enteredScopes_.empty()) enteredScopes_.pop_back();
  ReleaseGlobalContext(js_);
}

}  // namespace script
