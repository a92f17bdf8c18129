// A renderer engine library for one test: the entry finds it beside the engine library, and its
// renderer only says that it ran, and with what, and returns an exit code of its own.
#include <cstdio>

#include "standin/core/backend.h"

namespace {

class FakeRendererEngine final : public engine::Backend {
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
  CefRefPtr<CefV8Value> CreateFunction(const CefString&, CefRefPtr<CefV8Handler>) override {
    return nullptr;
  }
  CefRefPtr<CefV8Context> GetCurrentContext() override { return nullptr; }
  CefRefPtr<CefV8Context> GetEnteredContext() override { return nullptr; }
  bool InContext() override { return false; }
  bool RegisterExtension(const CefString&, const CefString&, CefRefPtr<CefV8Handler>) override {
    return false;
  }
  bool PostTask(CefThreadId, CefRefPtr<CefTask>, std::int64_t) override { return false; }
  bool CurrentlyOn(CefThreadId) override { return false; }

  int RunRenderer(const CefMainArgs& args, CefRefPtr<CefApp> application) override {
    std::fprintf(stderr, "fake renderer engine ran %s an application\n",
                 application ? "with" : "without");
    return 42;
  }
};

}  // namespace

extern "C" __declspec(dllexport) engine::Backend* tessaly_headless_backend() {
  static FakeRendererEngine engine;
  return &engine;
}
