// The script half of the engine interface's static operations, on the process's script host:
// making values, functions and objects, and the current and entered contexts. An engine
// derives its backend from this one and adds extensions, tasks and its renderer's main loop.
#pragma once

#include "standin/core/backend.h"

namespace script {

class ScriptBackend : public engine::Backend {
 public:
  CefRefPtr<CefV8Value> CreateUndefined() override;
  CefRefPtr<CefV8Value> CreateNull() override;
  CefRefPtr<CefV8Value> CreateBool(bool value) override;
  CefRefPtr<CefV8Value> CreateInt(std::int32_t value) override;
  CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value) override;
  CefRefPtr<CefV8Value> CreateDouble(double value) override;
  CefRefPtr<CefV8Value> CreateString(CefString value) override;
  // Objects, arrays and functions belong to the current context; without one (or off the
  // script thread) there are none.
  CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor) override;
  CefRefPtr<CefV8Value> CreateArray(int length) override;
  CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                       CefRefPtr<CefV8Handler> handler) override;

  CefRefPtr<CefV8Context> GetCurrentContext() override;
  CefRefPtr<CefV8Context> GetEnteredContext() override;
  bool InContext() override;
};

}  // namespace script
