#include "standin/headless/headless_backend.h"

#include <utility>

#include "standin/script/native_objects.h"
#include "standin/headless/ipc_renderer.h"
#include "standin/headless/renderer_core.h"
#include "standin/script/script_context.h"
#include "standin/script/script_value.h"

namespace headless {

namespace {

// The context new objects belong to: the one running script or entered now.
ContextImpl* CreationContext() {
  RendererCore* core = RendererCore::Current();
  if (!core || !core->OnMainThread()) return nullptr;
  ContextImpl* context = core->CurrentContext();
  return context && context->IsValid() ? context : nullptr;
}

}  // namespace

HeadlessBackend& HeadlessBackend::Instance() {
  static HeadlessBackend* backend = new HeadlessBackend();
  return *backend;
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateUndefined() { return V8ValueImpl::Undefined(); }
CefRefPtr<CefV8Value> HeadlessBackend::CreateNull() { return V8ValueImpl::Null(); }
CefRefPtr<CefV8Value> HeadlessBackend::CreateBool(bool value) { return V8ValueImpl::Bool(value); }

CefRefPtr<CefV8Value> HeadlessBackend::CreateInt(std::int32_t value) {
  return V8ValueImpl::Number(value);
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateUInt(std::uint32_t value) {
  return V8ValueImpl::Number(value);
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateDouble(double value) {
  return V8ValueImpl::Number(value);
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateString(CefString value) {
  return V8ValueImpl::String(std::move(value));
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  ContextImpl* context = CreationContext();
  if (!context) return nullptr;
  JSObjectRef object = context->core().nativeObjects().MakeObject(*context, std::move(accessor));
  return V8ValueImpl::FromJS(*context, object);
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateArray(int length) {
  ContextImpl* context = CreationContext();
  if (!context || length < 0) return nullptr;
  JSContextRef ctx = context->js();
  JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
  if (!array) return nullptr;
  if (length > 0) {
    JSStringRef key = JSStringCreateWithUTF8CString("length");
    JSObjectSetProperty(ctx, array, key, JSValueMakeNumber(ctx, length),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
  }
  return V8ValueImpl::FromJS(*context, array);
}

CefRefPtr<CefV8Value> HeadlessBackend::CreateFunction(const CefString& name,
                                                      CefRefPtr<CefV8Handler> handler) {
  if (name.empty() || !handler) return nullptr;
  ContextImpl* context = CreationContext();
  if (!context) return nullptr;
  JSObjectRef function =
      context->core().nativeObjects().MakeFunction(*context, name, std::move(handler));
  return V8ValueImpl::FromJS(*context, function);
}

CefRefPtr<CefV8Context> HeadlessBackend::GetCurrentContext() {
  RendererCore* core = RendererCore::Current();
  return core && core->OnMainThread() ? core->CurrentContext() : nullptr;
}

CefRefPtr<CefV8Context> HeadlessBackend::GetEnteredContext() {
  RendererCore* core = RendererCore::Current();
  return core && core->OnMainThread() ? core->EnteredContext() : nullptr;
}

bool HeadlessBackend::InContext() { return GetCurrentContext() != nullptr; }

bool HeadlessBackend::RegisterExtension(const CefString& extensionName,
                                        const CefString& javascriptCode,
                                        CefRefPtr<CefV8Handler> handler) {
  RendererCore* core = RendererCore::Current();
  return core && core->OnMainThread() &&
         core->RegisterExtension(extensionName, javascriptCode, std::move(handler));
}

bool HeadlessBackend::PostTask(CefThreadId threadId, CefRefPtr<CefTask> task,
                               std::int64_t delayMs) {
  return threadId == TID_RENDERER && RendererCore::PostToCurrent(std::move(task), delayMs);
}

bool HeadlessBackend::CurrentlyOn(CefThreadId threadId) {
  RendererCore* core = RendererCore::Current();
  return threadId == TID_RENDERER && core && core->OnMainThread();
}

int HeadlessBackend::RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) {
  return RunIpcRenderer(std::move(application));
}

}  // namespace headless

extern "C" __attribute__((visibility("default"))) engine::Backend* tessaly_headless_backend() {
  return &headless::HeadlessBackend::Instance();
}
