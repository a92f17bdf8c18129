/*
 * Makes script values and finds contexts for the engine interface. Primitives are built directly
 * by V8ValueImpl and need no context, whereas objects, arrays and functions first ask
 * CreationContext for a valid one on the script thread and come back null without it. The raw
 * object is then wrapped by V8ValueImpl::FromJS for the context it was made in.
 */
#include "standin/script/script_backend.h"

#include <utility>

#include "standin/script/native_objects.h"
#include "standin/script/script_context.h"
#include "standin/script/script_host.h"
#include "standin/script/script_operations.h"
#include "standin/script/script_value.h"

namespace script {

namespace {

// The context new objects belong to: the one running script or entered now.
ScriptContext* CreationContext() {
  // The thread is checked before the host is asked for its context, so a call from another thread
  // goes no further. A context that has been invalidated counts as none.
  ScriptHost* host = ScriptHost::Current();
  if (!host || !host->OnScriptThread()) return nullptr;
  ScriptContext* context = host->CurrentContext();
  return context && context->IsValid() ? context : nullptr;
}

}  // namespace

CefRefPtr<CefV8Value> ScriptBackend::CreateUndefined() { return V8ValueImpl::Undefined(); }
CefRefPtr<CefV8Value> ScriptBackend::CreateNull() { return V8ValueImpl::Null(); }
CefRefPtr<CefV8Value> ScriptBackend::CreateBool(bool value) { return V8ValueImpl::Bool(value); }

CefRefPtr<CefV8Value> ScriptBackend::CreateInt(std::int32_t value) {
  return V8ValueImpl::Number(value);
}

CefRefPtr<CefV8Value> ScriptBackend::CreateUInt(std::uint32_t value) {
  return V8ValueImpl::Number(value);
}

CefRefPtr<CefV8Value> ScriptBackend::CreateDouble(double value) {
  return V8ValueImpl::Number(value);
}

CefRefPtr<CefV8Value> ScriptBackend::CreateString(CefString value) {
  return V8ValueImpl::String(std::move(value));
}

CefRefPtr<CefV8Value> ScriptBackend::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  ScriptContext* context = CreationContext();
  if (!context) return nullptr;
  ObjectRef object = context->host().nativeObjects().MakeObject(*context, std::move(accessor));
  return V8ValueImpl::FromJS(*context, object);
}

// A negative length is refused with null, just like a missing context.
CefRefPtr<CefV8Value> ScriptBackend::CreateArray(int length) {
  ScriptContext* context = CreationContext();
  if (!context || length < 0) return nullptr;
  ContextRef ctx = context->js();
  ObjectRef array = MakeArray(ctx, {});
  if (!array) return nullptr;
  // Assigning the length creates no elements: a length of 3 gives an array of three holes.
  if (length > 0) SetProperty(ctx, array, "length", Number(ctx, length));
  return V8ValueImpl::FromJS(*context, array);
}

CefRefPtr<CefV8Value> ScriptBackend::CreateFunction(const CefString& name,
                                                    CefRefPtr<CefV8Handler> handler) {
  // A function needs both a name and a handler; this is settled before any context is looked for.
  if (name.empty() || !handler) return nullptr;
  ScriptContext* context = CreationContext();
  if (!context) return nullptr;
  ObjectRef function =
      context->host().nativeObjects().MakeFunction(*context, name, std::move(handler));
  return V8ValueImpl::FromJS(*context, function);
}

CefRefPtr<CefV8Context> ScriptBackend::GetCurrentContext() {
  ScriptHost* host = ScriptHost::Current();
  // Does not ask IsValid, as CreationContext does, so a caller that means to use the context
  // checks that itself.
  return host && host->OnScriptThread() ? host->CurrentContext() : nullptr;
}

CefRefPtr<CefV8Context> ScriptBackend::GetEnteredContext() {
  ScriptHost* host = ScriptHost::Current();
  return host && host->OnScriptThread() ? host->EnteredContext() : nullptr;
}

bool ScriptBackend::InContext() { return GetCurrentContext() != nullptr; }

}  // namespace script
