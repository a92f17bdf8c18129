// The test context on JavaScriptCore: a context of the script layer with a host of the test's
// own.
#include <gtest/gtest.h>

#include <vector>

#include "engine/cef_browser.h"
#include "script_test_engine.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_context.h"
#include "standin/script/script_host.h"
#include "standin/script/script_operations.h"
#include "standin/script/script_value.h"

namespace script_test {
namespace {

// Lets tests run code in a JavaScriptCore context that has no browser, frame or value storage
// behind it. State makes the host, the group and then the context, which needs both. Run evaluates
// code and keeps its value; Renew swaps the context while host and group stay.
class TestHost final : public script::ScriptHost {
 public:
  TestHost() { SetCurrent(this); }
  ~TestHost() override {
    // Both steps come before SetCurrent(nullptr), so they still run with this host as the current
    // one.
    ClearContextStack();
    nativeObjects_.ReleaseCollected();
    SetCurrent(nullptr);
  }
  bool OnScriptThread() const override { return true; }
  script::NativeObjects& nativeObjects() override { return nativeObjects_; }
  void NoteDeferredUnprotect() override {}
  void* TakeValueStorage(std::size_t) override { return nullptr; }
  bool KeepValueStorage(void*, std::size_t) override { return false; }
  void ReportUncaught(script::ScriptContext&, script::ValueRef, const CefString*, int) override {}

 private:
  script::NativeObjects nativeObjects_;
};

class TestContext final : public script::ScriptContext {
 public:
  TestContext(script::ScriptHost& host, script::ContextGroupRef group)
      : ScriptContext(host, group, nullptr) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame() override { return nullptr; }
};

}  // namespace

struct ScriptTestEngine::State {
  TestHost host;
  script::ContextGroupRef group = script::MakeContextGroup();
  CefRefPtr<script::ScriptContext> context = new TestContext(host, group);
  // A reference to each value Run got back, kept until the engine goes, even across Renew.
  std::vector<CefRefPtr<CefV8Value>> held;
};

ScriptTestEngine::ScriptTestEngine() : state_(std::make_unique<State>()) {}

ScriptTestEngine::~ScriptTestEngine() {
  // Taken down in reverse: values first, then the context, then the group it was made in.
  state_->held.clear();
  state_->context->Invalidate();
  state_->context = nullptr;
  script::ReleaseContextGroup(state_->group);
}

script::ContextGroupRef ScriptTestEngine::group() const { return state_->group; }

script::ContextRef ScriptTestEngine::ctx() const { return state_->context->js(); }

script::ObjectRef ScriptTestEngine::global() const { return state_->context->global(); }

void ScriptTestEngine::Renew() {
  state_->context->Invalidate();
  state_->context = new TestContext(state_->host, state_->group);
}

script::ValueRef ScriptTestEngine::Run(const std::string& code) {
  CefRefPtr<CefV8Value> value;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_TRUE(state_->context->Eval(CefString(code), value, exception))
      << code << ": " << (exception ? exception->GetMessage().ToString() : "");
  // A failed Eval has been reported above; the caller gets undefined, not null, and can go on.
  if (!value) return script::Undefined(ctx());
  state_->held.push_back(value);
  return script::V8ValueImpl::ToJS(ctx(), value);
}

}  // namespace script_test
