// A renderer engine library for one test: the entry finds it beside the engine library, and its
// renderer only says that it ran, and with what, and returns an exit code of its own.
#include <cstdio>

#include "scriptless_backend.h"

namespace {

class FakeRendererEngine final : public ScriptlessBackend {
 public:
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
