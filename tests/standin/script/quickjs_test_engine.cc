// The test context on QuickJS: a context of the layer's group, whose code runs as one call into
// script.
#include <gtest/gtest.h>

#include "script_test_engine.h"
#include "standin/script/js_string.h"
#include "standin/script/quickjs_slots.h"
#include "standin/script/script_operations.h"

namespace script_test {

struct ScriptTestEngine::State {
  script::ContextGroupRef group = script::MakeContextGroup();
  JSContext* context = JS_NewContext(group);
};

ScriptTestEngine::ScriptTestEngine() : state_(std::make_unique<State>()) {}

ScriptTestEngine::~ScriptTestEngine() {
  JS_FreeContext(state_->context);
  script::ReleaseContextGroup(state_->group);
}

script::ContextGroupRef ScriptTestEngine::group() const { return state_->group; }

script::ContextRef ScriptTestEngine::ctx() const { return state_->context; }

script::ObjectRef ScriptTestEngine::global() const { return script::GlobalObjectOf(ctx()); }

void ScriptTestEngine::Renew() {
  JS_FreeContext(state_->context);
  state_->context = JS_NewContext(state_->group);
}

script::ValueRef ScriptTestEngine::Run(const std::string& code) {
  JSValue result;
  {
    script::CallScope call(ctx());
    result = JS_Eval(ctx(), code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
  }
  if (JS_IsException(result)) {
    script::ValueRef exception = script::Adopt(ctx(), JS_GetException(ctx()));
    ADD_FAILURE() << code << ": " << script::ValueToUtf8(ctx(), exception);
    return script::Undefined(ctx());
  }
  // Made after the call, so that it lasts as long as the group and the test.
  return script::Adopt(ctx(), result);
}

}  // namespace script_test
