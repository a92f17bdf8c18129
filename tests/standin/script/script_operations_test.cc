// The operations bindings perform on script values and objects, in a context of a host of the
// test's own, with no page around it.
#include "standin/script/script_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/cef_browser.h"
#include "standin/script/js_string.h"
#include "standin/script/native_objects.h"
#include "standin/script/script_context.h"
#include "standin/script/script_host.h"
#include "standin/script/script_value.h"

namespace script_test {
namespace {

class TestHost final : public script::ScriptHost {
 public:
  TestHost() { SetCurrent(this); }
  ~TestHost() override {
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

// A context with no page behind it.
class TestContext final : public script::ScriptContext {
 public:
  TestContext(script::ScriptHost& host, script::ContextGroupRef group)
      : ScriptContext(host, group, nullptr) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame() override { return nullptr; }
};

class ScriptOperationsTest : public ::testing::Test {
 protected:
  ~ScriptOperationsTest() override {
    held_.clear();
    context_->Invalidate();
    context_ = nullptr;
    script::ReleaseContextGroup(group_);
  }

  script::ContextRef ctx() const { return context_->js(); }

  // The completion value of `code`, kept while the test runs.
  script::ValueRef Run(const std::string& code) {
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> exception;
    EXPECT_TRUE(context_->Eval(CefString(code), value, exception))
        << code << ": " << (exception ? exception->GetMessage().ToString() : "");
    if (!value) return script::Undefined(ctx());
    held_.push_back(value);
    return script::V8ValueImpl::ToJS(ctx(), value);
  }

  std::string Text(script::ValueRef value) { return script::ValueToUtf8(ctx(), value); }

  TestHost host_;
  script::ContextGroupRef group_ = script::MakeContextGroup();
  CefRefPtr<script::ScriptContext> context_ = new TestContext(host_, group_);
  std::vector<CefRefPtr<CefV8Value>> held_;
};

TEST_F(ScriptOperationsTest, ErrorsAreOfThePagesConstructorOrElseAPlainError) {
  struct Case {
    const char* setup;
    const char* type;
    const char* text;
  };
  const Case cases[] = {
      {"", "TypeError", "TypeError: Illegal invocation"},
      {"", "RangeError", "RangeError: Illegal invocation"},
      {"", "NoSuchError", "Error: Illegal invocation"},
      // A page that replaced or broke the constructor still gets an error, never nothing.
      {"TypeError = 5", "TypeError", "Error: Illegal invocation"},
      {"Object.defineProperty(this, 'TypeError', {get() { throw 1; }, configurable: true})",
       "TypeError", "Error: Illegal invocation"},
      {"TypeError = function() { throw 2; }", "TypeError", "Error: Illegal invocation"},
  };
  for (const Case& c : cases) {
    context_ = new TestContext(host_, group_);
    Run(c.setup);
    script::ValueRef error = script::MakeError(ctx(), c.type, "Illegal invocation");
    ASSERT_TRUE(script::IsObject(ctx(), error)) << c.setup;
    EXPECT_EQ(Text(error), c.text) << c.setup;
  }
}

TEST_F(ScriptOperationsTest, PropertiesReadAsTheyAreAndAThrowingGetterAsNoValue) {
  script::ObjectRef object = const_cast<script::ObjectRef>(
      Run("({plain: 'here', get broken() { throw new Error('no'); }})"));
  EXPECT_EQ(Text(script::GetProperty(ctx(), object, "plain")), "here");
  EXPECT_EQ(Text(script::GetProperty(ctx(), object, "missing")), "undefined");
  EXPECT_EQ(script::GetProperty(ctx(), object, "broken"), nullptr);

  script::SetProperty(ctx(), object, "hidden", script::Number(ctx(), 7),
                      script::kAttributeDontEnum | script::kAttributeReadOnly);
  script::SetProperty(ctx(), context_->global(), "probe", object);
  EXPECT_EQ(Text(Run("probe.hidden = 8; [probe.hidden, Object.keys(probe).join()].join()")),
            "7,plain,broken");
}

TEST_F(ScriptOperationsTest, TypeTestsAndNumbersFollowTheValue) {
  struct Case {
    const char* code;
    bool isNull, isNumber, isObject, isFunction;
    double number;  // NaN where Number(value) is
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"null", true, false, false, false, 0},
      {"undefined", false, false, false, false, nan},
      {"'12'", false, false, false, false, 12},
      {"'x'", false, false, false, false, nan},
      {"4.5", false, true, false, false, 4.5},
      {"({})", false, false, true, false, nan},
      {"(function() {})", false, false, true, true, nan},
      {"(() => 1)", false, false, true, true, nan},
      {"Math.max", false, false, true, true, nan},
      {"({valueOf() { throw 1; }})", false, false, true, false, nan},
  };
  for (const Case& c : cases) {
    script::ValueRef value = Run(c.code);
    EXPECT_EQ(script::IsNull(ctx(), value), c.isNull) << c.code;
    EXPECT_EQ(script::IsNumber(ctx(), value), c.isNumber) << c.code;
    EXPECT_EQ(script::IsObject(ctx(), value), c.isObject) << c.code;
    EXPECT_EQ(script::IsFunction(ctx(), value), c.isFunction) << c.code;
    double number = script::ToNumber(ctx(), value);
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(number)) << c.code;
    } else {
      EXPECT_EQ(number, c.number) << c.code;
    }
  }
  // No value at all (a failed lookup) is neither an object nor a function.
  EXPECT_FALSE(script::IsObject(ctx(), nullptr));
  EXPECT_FALSE(script::IsFunction(ctx(), nullptr));
}

TEST_F(ScriptOperationsTest, ObjectsOfAClassCarryTheirDataUntilItIsCleared) {
  const script::ClassFunction noFunctions[] = {{nullptr, nullptr, 0}};
  script::ClassRef thingClass = script::MakeClass("Thing", noFunctions, nullptr);
  int data = 0;
  script::ObjectRef thing = script::MakeObject(ctx(), thingClass, &data);
  script::ObjectRef plain = script::MakeObject(ctx());

  EXPECT_TRUE(script::IsObjectOfClass(ctx(), thing, thingClass));
  EXPECT_FALSE(script::IsObjectOfClass(ctx(), plain, thingClass));
  EXPECT_EQ(script::DataOf(thing), &data);
  script::SetProperty(ctx(), context_->global(), "thing", thing);
  EXPECT_EQ(Text(Run("String(thing)")), "[object Thing]");

  script::SetData(thing, nullptr);
  EXPECT_EQ(script::DataOf(thing), nullptr);
  script::ReleaseClass(thingClass);
}

TEST_F(ScriptOperationsTest, ArraysHoldTheirElementsInOrder) {
  const std::vector<script::ValueRef> elements{script::Number(ctx(), 1), script::Null(ctx()),
                                               script::MakeString(ctx(), std::string_view("c"))};
  script::SetProperty(ctx(), context_->global(), "made", script::MakeArray(ctx(), elements));
  script::SetProperty(ctx(), context_->global(), "none", script::MakeArray(ctx(), {}));
  EXPECT_EQ(Text(Run("JSON.stringify([Array.isArray(made), made, none])")),
            "[true,[1,null,\"c\"],[]]");
}

TEST_F(ScriptOperationsTest, OnlyScriptsWithoutSyntaxErrorsCompile) {
  struct Case {
    const char* code;
    bool compiles;
  };
  const Case cases[] = {
      {"var a = 1; function f() { return a; }", true},
      {"", true},
      {"throw new Error('at run time only')", true},
      {"function (", false},
      {"return 1", false},
      {"let x = 1; let x = 2;", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script::CompilesAsScript(group_, CefString(c.code)), c.compiles) << c.code;
  }
}

}  // namespace
}  // namespace script_test
