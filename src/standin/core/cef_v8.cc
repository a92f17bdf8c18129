// The script interface's static operations (values, contexts, extensions), each handed to the
// installed backend.
#include <utility>

#include "standin/core/backend.h"

// Like the other operations here, this keeps no state of its own: the lambda names the backend
// call, and Forward returns that call's result as the type given to it.
CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [](engine::Backend& b) { return b.CreateUndefined(); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return engine::Forward<CefRefPtr<CefV8Value>>([](engine::Backend& b) { return b.CreateNull(); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateBool(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(std::int32_t value) {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateInt(value); });
}
// Kept apart from CreateInt so that the upper half of the unsigned range survives: 3000000000
// passed as a 32-bit signed value would arrive as -1294967296.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(std::uint32_t value) {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateUInt(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateDouble(value); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(CefString value) {
  // The parameter is this function's own copy, so the lambda may move it on. Capturing by
  // reference works because Forward returns the lambda's result and so cannot put the call off
  // until later.
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateString(std::move(value)); });
}
// The accessor is passed on as it is, null included, unlike the handler of CreateFunction.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateObject(accessor); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateArray(length); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  // A function needs both a name and a handler; without either the result is null and the backend
  // is not asked.
  if (name.empty() || !handler) return nullptr;
  return engine::Forward<CefRefPtr<CefV8Value>>(
      [&](engine::Backend& b) { return b.CreateFunction(name, handler); });
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return engine::Forward<CefRefPtr<CefV8Context>>(
      [](engine::Backend& b) { return b.GetCurrentContext(); });
}
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return engine::Forward<CefRefPtr<CefV8Context>>(
      [](engine::Backend& b) { return b.GetEnteredContext(); });
}
bool CefV8Context::InContext() {
  return engine::Forward<bool>([](engine::Backend& b) { return b.InContext(); });
}

bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler) {
  // Nothing is checked here: name, code and handler go on as given, and the result is the
  // backend's own answer.
  return engine::Forward<bool>([&](engine::Backend& b) {
    return b.RegisterExtension(extensionName, javascriptCode, handler);
  });
}
