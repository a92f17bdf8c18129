#include "standin/script/native_objects.h"

#include <utility>

#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"
#include "standin/script/script_context.h"
#include "standin/script/script_host.h"
#include "standin/script/script_value.h"

namespace script {

namespace {

void* ToPrivate(std::uint64_t id) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}

std::uint64_t FromPrivate(void* data) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
}

// Throws an Error with exactly this message into the calling script.
void Throw(JSContextRef ctx, const CefString& message, JSValueRef* exception) {
  JSValueRef text = MakeString(ctx, message);
  *exception = JSObjectMakeError(ctx, 1, &text, nullptr);
}

JSValueRef Result(JSContextRef ctx, const CefRefPtr<CefV8Value>& value) {
  return V8ValueImpl::ToJS(ctx, value);
}

}  // namespace

NativeObjects::NativeObjects() {
  JSClassDefinition function = kJSClassDefinitionEmpty;
  function.className = "Function";
  function.callAsFunction = &NativeObjects::CallFunction;
  function.finalize = &NativeObjects::Finalize;
  functionClass_ = JSClassCreate(&function);

  JSClassDefinition object = kJSClassDefinitionEmpty;
  object.className = "Object";
  object.finalize = &NativeObjects::Finalize;
  objectClass_ = JSClassCreate(&object);

  JSClassDefinition accessor = object;
  accessor.getProperty = &NativeObjects::GetProperty;
  accessor.setProperty = &NativeObjects::SetProperty;
  accessorClass_ = JSClassCreate(&accessor);
}

NativeObjects::~NativeObjects() {
  JSClassRelease(functionClass_);
  JSClassRelease(objectClass_);
  JSClassRelease(accessorClass_);
}

std::uint64_t NativeObjects::Register(NativeRecord record) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = nextId_++;
  records_.emplace(id, std::move(record));
  return id;
}

JSObjectRef NativeObjects::MakeFunction(ScriptContext& context, const CefString& name,
                                        CefRefPtr<CefV8Handler> handler) {
  JSContextRef ctx = context.js();
  std::uint64_t id = Register(
      {&context, std::make_shared<const CefString>(name), std::move(handler), nullptr, nullptr});
  JSObjectRef function = JSObjectMake(ctx, functionClass_, ToPrivate(id));
  // A real function for script: its name, and call/apply/bind through Function.prototype
  // (set afterwards, since the prototype's own read-only `name` would refuse the assignment).
  JsString nameKey("name");
  JSObjectSetProperty(ctx, function, nameKey.get(), MakeString(ctx, name),
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
  JsString functionKey("Function");
  JSValueRef constructor = JSObjectGetProperty(ctx, context.global(), functionKey.get(), nullptr);
  if (constructor && JSValueIsObject(ctx, constructor)) {
    JsString prototypeKey("prototype");
    JSValueRef prototype =
        JSObjectGetProperty(ctx, const_cast<JSObjectRef>(constructor), prototypeKey.get(), nullptr);
    if (prototype) JSObjectSetPrototype(ctx, function, prototype);
  }
  return function;
}

JSObjectRef NativeObjects::MakeObject(ScriptContext& context, CefRefPtr<CefV8Accessor> accessor) {
  JSClassRef objectClass = accessor ? accessorClass_ : objectClass_;
  std::uint64_t id = Register({&context, {}, nullptr, std::move(accessor), nullptr});
  return JSObjectMake(context.js(), objectClass, ToPrivate(id));
}

std::uint64_t NativeObjects::IdOf(JSContextRef ctx, JSObjectRef object) const {
  if (!JSValueIsObjectOfClass(ctx, object, functionClass_) &&
      !JSValueIsObjectOfClass(ctx, object, objectClass_) &&
      !JSValueIsObjectOfClass(ctx, object, accessorClass_)) {
    return 0;
  }
  return FromPrivate(JSObjectGetPrivate(object));
}

std::optional<NativeRecord> NativeObjects::Find(JSContextRef ctx, JSObjectRef object) {
  return FindId(IdOf(ctx, object));
}

std::optional<NativeRecord> NativeObjects::FindOwn(JSObjectRef object) {
  return FindId(FromPrivate(JSObjectGetPrivate(object)));
}

std::optional<NativeRecord> NativeObjects::FindId(std::uint64_t id) {
  if (!id) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = records_.find(id);
  if (found == records_.end()) return std::nullopt;
  return found->second;
}

bool NativeObjects::SetUserData(JSContextRef ctx, JSObjectRef object, CefRefPtr<CefBase> userData) {
  if (JSValueIsObjectOfClass(ctx, object, functionClass_)) return false;
  std::uint64_t id = IdOf(ctx, object);
  if (!id) return false;
  // The previous user data is released after the lock, in case its destructor calls back in.
  CefRefPtr<CefBase> previous;
  {
    std::lock_guard lock(mutex_);
    auto found = records_.find(id);
    if (found == records_.end()) return false;
    previous = std::exchange(found->second.userData, std::move(userData));
  }
  return true;
}

void NativeObjects::ReleaseContext(ScriptContext& context) {
  std::vector<NativeRecord> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = records_.begin(); it != records_.end();) {
      if (it->second.context == &context) {
        ended.push_back(std::move(it->second));
        it = records_.erase(it);
      } else {
        ++it;
      }
    }
  }
  ended.clear();
}

bool NativeObjects::HasCollected() { return anyCollected_.load(std::memory_order_acquire); }

bool NativeObjects::ReleaseCollected() {
  if (!HasCollected()) return false;
  std::vector<NativeRecord> collected;
  {
    std::lock_guard lock(mutex_);
    collected.swap(collected_);
    anyCollected_.store(false, std::memory_order_release);
  }
  bool any = !collected.empty();
  collected.clear();
  return any;
}

void NativeObjects::Collected(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = records_.find(id);
  if (found == records_.end()) return;
  collected_.push_back(std::move(found->second));
  anyCollected_.store(true, std::memory_order_release);
  records_.erase(found);
}

void NativeObjects::Finalize(JSObjectRef object) {
  std::uint64_t id = FromPrivate(JSObjectGetPrivate(object));
  ScriptHost* host = ScriptHost::Current();
  if (host && id) host->nativeObjects().Collected(id);
}

JSValueRef NativeObjects::CallFunction(JSContextRef ctx, JSObjectRef function,
                                       JSObjectRef thisObject, size_t argumentCount,
                                       const JSValueRef arguments[], JSValueRef* exception) {
  ScriptHost* host = ScriptHost::Current();
  if (!host) return JSValueMakeUndefined(ctx);
  auto record = host->nativeObjects().FindOwn(function);
  if (!record || !record->handler || !record->context->IsValid()) {
    return JSValueMakeUndefined(ctx);
  }
  CefRefPtr<ScriptContext> context(record->context);
  JSContextRef js = context->js();
  CefRefPtr<CefV8Value> retval;
  CefString error;
  bool handled;
  {
    CefRefPtr<V8ValueImpl> receiver =
        V8ValueImpl::FromCallArgument(*context, thisObject ? thisObject : JSValueMakeUndefined(js));
    CefV8ValueList values;
    values.reserve(argumentCount);
    for (size_t i = 0; i < argumentCount; ++i) {
      values.push_back(V8ValueImpl::FromCallArgument(*context, arguments[i]));
    }
    host->PushContext(*context, false);
    handled = record->handler->Execute(*record->name, receiver, values, retval, error);
    host->PopContext();
    receiver->KeepBeyondCall();
    for (const CefRefPtr<CefV8Value>& value : values) {
      static_cast<V8ValueImpl*>(value.get())->KeepBeyondCall();
    }
  }
  if (!error.empty()) {
    Throw(js, error, exception);
    return nullptr;
  }
  if (!handled || !retval) return JSValueMakeUndefined(js);
  return Result(js, retval);
}

JSValueRef NativeObjects::GetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name,
                                      JSValueRef* exception) {
  ScriptHost* host = ScriptHost::Current();
  if (!host) return nullptr;
  auto record = host->nativeObjects().FindOwn(object);
  if (!record || !record->accessor || !record->context->IsValid()) return nullptr;
  CefRefPtr<ScriptContext> context(record->context);
  CefRefPtr<CefV8Value> retval;
  CefString error;
  bool handled;
  {
    CefRefPtr<V8ValueImpl> self = V8ValueImpl::FromCallArgument(*context, object);
    host->PushContext(*context, false);
    handled = record->accessor->Get(CefString(ToU16(name)), self, retval, error);
    host->PopContext();
    self->KeepBeyondCall();
  }
  if (!error.empty()) {
    Throw(context->js(), error, exception);
    return JSValueMakeUndefined(ctx);
  }
  if (!handled) return nullptr;
  return Result(context->js(), retval);
}

bool NativeObjects::SetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef name,
                                JSValueRef value, JSValueRef* exception) {
  ScriptHost* host = ScriptHost::Current();
  if (!host) return false;
  auto record = host->nativeObjects().FindOwn(object);
  if (!record || !record->accessor || !record->context->IsValid()) return false;
  CefRefPtr<ScriptContext> context(record->context);
  CefString error;
  bool handled;
  {
    CefRefPtr<V8ValueImpl> self = V8ValueImpl::FromCallArgument(*context, object);
    CefRefPtr<V8ValueImpl> assigned = V8ValueImpl::FromCallArgument(*context, value);
    host->PushContext(*context, false);
    handled = record->accessor->Set(CefString(ToU16(name)), self, assigned, error);
    host->PopContext();
    self->KeepBeyondCall();
    assigned->KeepBeyondCall();
  }
  if (!error.empty()) {
    Throw(context->js(), error, exception);
    return true;
  }
  return handled;
}

}  // namespace script
