#include "standin/script/native_objects.h"

#include <utility>

#include "standin/script/js_string.h"
#include "standin/script/script_context.h"
#include "standin/script/script_host.h"
#include "standin/script/script_operations.h"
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
void Throw(ContextRef ctx, const CefString& message, ValueRef* exception) {
  *exception = MakeEngineError(ctx, message);
}

ValueRef Result(ContextRef ctx, const CefRefPtr<CefV8Value>& value) {
  return V8ValueImpl::ToJS(ctx, value);
}

}  // namespace

NativeObjects::NativeObjects() {
  ClassHooks function;
  function.callAsFunction = &NativeObjects::CallFunction;
  function.finalize = &NativeObjects::Finalize;
  functionClass_ = MakeHookedClass("Function", function);

  ClassHooks object;
  object.finalize = &NativeObjects::Finalize;
  objectClass_ = MakeHookedClass("Object", object);

  ClassHooks accessor = object;
  accessor.getProperty = &NativeObjects::GetProperty;
  accessor.setProperty = &NativeObjects::SetProperty;
  accessorClass_ = MakeHookedClass("Object", accessor);
}

NativeObjects::~NativeObjects() {
  ReleaseClass(functionClass_);
  ReleaseClass(objectClass_);
  ReleaseClass(accessorClass_);
}

std::uint64_t NativeObjects::Register(NativeRecord record) {
  std::lock_guard lock(mutex_);
  // Ids count upwards and are not handed out again, so an object that outlives its record finds
  // nothing rather than another object's record.
  std::uint64_t id = nextId_++;
  records_.emplace(id, std::move(record));
  return id;
}

ObjectRef NativeObjects::MakeFunction(ScriptContext& context, const CefString& name,
                                      CefRefPtr<CefV8Handler> handler) {
  ContextRef ctx = context.js();
  std::uint64_t id = Register(
      {&context, std::make_shared<const CefString>(name), std::move(handler), nullptr, nullptr});
  ObjectRef function = script::MakeObject(ctx, functionClass_, ToPrivate(id));
  // A real function for script: its name, and call/apply/bind through Function.prototype
  // (set afterwards, since the prototype's own read-only `name` would refuse the assignment).
  script::SetProperty(ctx, function, "name", MakeString(ctx, name),
                      kAttributeReadOnly | kAttributeDontEnum);
  ValueRef constructor = script::GetProperty(ctx, context.global(), "Function");
  if (IsObject(ctx, constructor)) {
    ValueRef prototype = script::GetProperty(ctx, const_cast<ObjectRef>(constructor), "prototype");
    if (prototype) SetPrototype(ctx, function, prototype);
  }
  return function;
}

ObjectRef NativeObjects::MakeObject(ScriptContext& context, CefRefPtr<CefV8Accessor> accessor) {
  ClassRef objectClass = accessor ? accessorClass_ : objectClass_;
  std::uint64_t id = Register({&context, {}, nullptr, std::move(accessor), nullptr});
  return script::MakeObject(context.js(), objectClass, ToPrivate(id));
}

std::uint64_t NativeObjects::IdOf(ContextRef ctx, ObjectRef object) const {
  if (!IsObjectOfClass(ctx, object, functionClass_) &&
      !IsObjectOfClass(ctx, object, objectClass_) &&
      !IsObjectOfClass(ctx, object, accessorClass_)) {
    return 0;
  }
  return FromPrivate(DataOf(object));
}

std::optional<NativeRecord> NativeObjects::Find(ContextRef ctx, ObjectRef object) {
  return FindId(IdOf(ctx, object));
}

std::optional<NativeRecord> NativeObjects::FindOwn(ObjectRef object) {
  return FindId(FromPrivate(DataOf(object)));
}

std::optional<NativeRecord> NativeObjects::FindId(std::uint64_t id) {
  if (!id) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = records_.find(id);
  if (found == records_.end()) return std::nullopt;
  // Returns a copy, whose references keep the handler or accessor alive while it runs unlocked,
  // even if the record is removed meanwhile.
  return found->second;
}

bool NativeObjects::SetUserData(ContextRef ctx, ObjectRef object, CefRefPtr<CefBase> userData) {
  if (IsObjectOfClass(ctx, object, functionClass_)) return false;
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

// Objects of this context may still exist afterwards. Their ids then lead to no record, so calls
// give undefined and property hooks decline.
void NativeObjects::ReleaseContext(ScriptContext& context) {
  std::vector<NativeRecord> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = records_.begin(); it != records_.end();) {
      if (it->second.context == &context) {
        ended.push_back(std::move(it->second));
        // erase returns the next valid iterator; advancing the erased one would be undefined.
        it = records_.erase(it);
      } else {
        ++it;
      }
    }
  }
  ended.clear();
}

// Reads only the atomic flag, so it can be asked often without taking the mutex.
bool NativeObjects::HasCollected() { return anyCollected_.load(std::memory_order_acquire); }

bool NativeObjects::ReleaseCollected() {
  if (!HasCollected()) return false;
  std::vector<NativeRecord> collected;
  {
    std::lock_guard lock(mutex_);
    // The list and the flag change under one lock. An object collected later sets the flag again
    // and waits for the next call.
    collected.swap(collected_);
    anyCollected_.store(false, std::memory_order_release);
  }
  bool any = !collected.empty();
  collected.clear();
  return any;
}

// Parks the record instead of destroying it, because it is called from a finalizer, where
// JavaScriptCore forbids most of its API and a handler's destructor might use it. ReleaseCollected
// destroys it later. The record may already be gone if ReleaseContext took it first.
void NativeObjects::Collected(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = records_.find(id);
  if (found == records_.end()) return;
  collected_.push_back(std::move(found->second));
  anyCollected_.store(true, std::memory_order_release);
  records_.erase(found);
}

void NativeObjects::Finalize(ObjectRef object) {
  std::uint64_t id = FromPrivate(DataOf(object));
  ScriptHost* host = ScriptHost::Current();
  if (host && id) host->nativeObjects().Collected(id);
}

ValueRef NativeObjects::CallFunction(ContextRef ctx, ObjectRef function, ObjectRef thisObject,
                                     size_t argumentCount, const ValueRef arguments[],
                                     ValueRef* exception) {
  ScriptHost* host = ScriptHost::Current();
  if (!host) return Undefined(ctx);
  auto record = host->nativeObjects().FindOwn(function);
  if (!record || !record->handler || !record->context->IsValid()) return Undefined(ctx);
  CefRefPtr<ScriptContext> context(record->context);
  ContextRef js = context->js();
  CefRefPtr<CefV8Value> retval;
  CefString error;
  bool handled;
  {
    CefRefPtr<V8ValueImpl> receiver =
        V8ValueImpl::FromCallArgument(*context, thisObject ? thisObject : Undefined(js));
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
  if (!handled || !retval) return Undefined(js);
  return Result(js, retval);
}

ValueRef NativeObjects::GetProperty(ContextRef ctx, ObjectRef object, StringRef name,
                                    ValueRef* exception) {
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
    return Undefined(ctx);
  }
  if (!handled) return nullptr;
  return Result(context->js(), retval);
}

bool NativeObjects::SetProperty(ContextRef ctx, ObjectRef object, StringRef name, ValueRef value,
                                ValueRef* exception) {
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
