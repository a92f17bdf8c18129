// A renderer engine for the entry's tests: it makes no script values and runs no script, so a
// test's engine only says what its renderer does.
#pragma once

#include "standin/core/backend.h"

// Answers each script-value, context, extension and task call with a null reference or false,
// whatever the arguments, so code under test sees an engine where none of these succeed. The
// overrides read and write no state, so their results don't depend on call order.
class ScriptlessBackend : public engine::Backend {
 public:
  CefRefPtr<CefV8Value> CreateUndefined() override { return nullptr; }
  CefRefPtr<CefV8Value> CreateNull() override { return nullptr; }
  CefRefPtr<CefV8Value> CreateBool(bool) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateInt(std::int32_t) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateUInt(std::uint32_t) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateDouble(double) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateString(CefString) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor>) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateArray(int) override { return nullptr; }
  // The handler is not stored, so it will never be called through this engine.
  CefRefPtr<CefV8Value> CreateFunction(const CefString&, CefRefPtr<CefV8Handler>) override {
    return nullptr;
  }
  CefRefPtr<CefV8Context> GetCurrentContext() override { return nullptr; }
  CefRefPtr<CefV8Context> GetEnteredContext() override { return nullptr; }
  // Agrees with the null contexts returned above; a subclass that supplies a context must change
  // these together.
  bool InContext() override { return false; }
  bool RegisterExtension(const CefString&, const CefString&, CefRefPtr<CefV8Handler>) override {
    return false;
  }
  // The task is neither queued nor run; false tells the caller so.
  bool PostTask(CefThreadId, CefRefPtr<CefTask>, std::int64_t) override { return false; }
  // False for every thread id, even the calling thread's own.
  bool CurrentlyOn(CefThreadId) override { return false; }
};
