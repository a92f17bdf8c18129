// The headless engine behind the engine interface's static operations.
#pragma once

#include "standin/core/backend.h"

namespace headless {

class HeadlessBackend final : public engine::Backend {
 public:
  static HeadlessBackend& Instance();

  CefRefPtr<CefV8Value> CreateUndefined() override;
  CefRefPtr<CefV8Value> CreateNull() override;
  CefRefPtr<CefV8Value> CreateBool(bool value) override;
  CefRefPtr<CefV8Value> CreateInt(std::int32_t value) override;
  CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value) override;
  CefRefPtr<CefV8Value> CreateDouble(double value) override;
  CefRefPtr<CefV8Value> CreateString(CefString value) override;
  CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor) override;
  CefRefPtr<CefV8Value> CreateArray(int length) override;
  CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                       CefRefPtr<CefV8Handler> handler) override;

  CefRefPtr<CefV8Context> GetCurrentContext() override;
  CefRefPtr<CefV8Context> GetEnteredContext() override;
  bool InContext() override;

  bool RegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                         CefRefPtr<CefV8Handler> handler) override;

  bool PostTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) override;
  bool CurrentlyOn(CefThreadId threadId) override;

  int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) override;

 private:
  HeadlessBackend() = default;
};

}  // namespace headless

extern "C" engine::Backend* tessaly_headless_backend();
