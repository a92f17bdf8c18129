// The interface's static operations, each handed to the installed backend; without one they
// give what the engine gives outside a renderer: empty references, no context, no threads.
#include <utility>

#include "standin/core/backend.h"

namespace {

template <class Result, class Call>
Result Forward(Call call) {
  engine::Backend* backend = engine::GetBackend();
  return backend ? call(*backend) : Result();
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return Forward<CefRefPtr<CefV8Value>>([](engine::Backend& b) { return b.CreateUndefined(); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return Forward<CefRefPtr<CefV8Value>>([](engine::Backend& b) { return b.CreateNull(); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return Forward<CefRefPtr<CefV8Value>>([&](engine::Backend& b) { return b.CreateBool(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(std::int32_t value) {
  return Forward<CefRefPtr<CefV8Value>>([&](engine::Backend& b) { return b.CreateInt(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(std::uint32_t value) {
  return Forward<CefRefPtr<CefV8Value>>([&](engine::Backend& b) { return b.CreateUInt(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateDouble(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(CefString value) {
  return Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateString(std::move(value)); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  return Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateObject(accessor); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateArray(length); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  if (name.empty() || !handler) return nullptr;
  return Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateFunction(name, handler); });
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return Forward<CefRefPtr<CefV8Context>>(
      [](engine::Backend& b) { return b.GetCurrentContext(); });
}
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return Forward<CefRefPtr<CefV8Context>>(
      [](engine::Backend& b) { return b.GetEnteredContext(); });
}
bool CefV8Context::InContext() {
  return Forward<bool>([](engine::Backend& b) { return b.InContext(); });
}

bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler) {
  return Forward<bool>([&](engine::Backend& b) {
    return b.RegisterExtension(extensionName, javascriptCode, handler);
  });
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(threadId, std::move(task), 0);
}
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) {
  if (!task) return false;
  return Forward<bool>(
      [&](engine::Backend& b) { return b.PostTask(threadId, task, delayMs < 0 ? 0 : delayMs); });
}
bool CefCurrentlyOn(CefThreadId threadId) {
  return Forward<bool>([&](engine::Backend& b) { return b.CurrentlyOn(threadId); });
}
