// QuickJS as built here: scripts with the language's current syntax, native functions with data
// of their own, exceptions both ways, and numbers printed as the language defines it.
#include <gtest/gtest.h>
#include <quickjs.h>

#include <memory>
#include <string>

namespace {

struct RuntimeDeleter {
  void operator()(JSRuntime* runtime) const { JS_FreeRuntime(runtime); }
};
struct ContextDeleter {
  void operator()(JSContext* context) const { JS_FreeContext(context); }
};

class QuickJsTest : public ::testing::Test {
 protected:
  // The value as the language would print it, or the text of what it threw.
  std::string Run(const std::string& code) {
    JSValue result =
        JS_Eval(context_.get(), code.c_str(), code.size(), "test.js", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(result)) {
      JSValue error = JS_GetException(context_.get());
      std::string text = "threw " + Text(error);
      JS_FreeValue(context_.get(), error);
      return text;
    }
    std::string text = Text(result);
    JS_FreeValue(context_.get(), result);
    return text;
  }

  std::string Text(JSValueConst value) {
    const char* chars = JS_ToCString(context_.get(), value);
    if (!chars) return "(not a string)";
    std::string text(chars);
    JS_FreeCString(context_.get(), chars);
    return text;
  }

  void SetGlobal(const char* name, JSValue value) {
    JSValue global = JS_GetGlobalObject(context_.get());
    JS_SetPropertyStr(context_.get(), global, name, value);
    JS_FreeValue(context_.get(), global);
  }

  std::unique_ptr<JSRuntime, RuntimeDeleter> runtime_{JS_NewRuntime()};
  std::unique_ptr<JSContext, ContextDeleter> context_{JS_NewContext(runtime_.get())};
};

TEST_F(QuickJsTest, RunsTheLanguageAsPagesWriteIt) {
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"let double = (x) => x * 2; [1, 2, 3].map(double).join()", "2,4,6"},
      {"class A { #secret = 7; get value() { return this.#secret; } }; new A().value", "7"},
      {"`${'a'.repeat(3)}-${typeof null}`", "aaa-object"},
      {"JSON.stringify({text: 'caf\\u00e9 \\u2603', list: [1, null]})",
       "{\"text\":\"café ☃\",\"list\":[1,null]}"},
      {"'\\u{1F600}'.length", "2"},
      {"/(\\d+)-(?<second>\\d+)/.exec('12-34').groups.second", "34"},
      // Numbers print as the shortest text that reads back as the same double.
      {"0.1 + 0.2", "0.30000000000000004"},
      {"String(1 / 3)", "0.3333333333333333"},
      {"1e21 + ''", "1e+21"},
      {"(123.456).toFixed(1)", "123.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.code), c.expected) << c.code;
  }
}

// The data a native function is created with comes back with every call, which is how a binding
// finds what it belongs to.
JSValue AddOffset(JSContext* context, JSValueConst self, int argc, JSValueConst* argv, int magic,
                  JSValue* data) {
  int32_t offset = 0;
  int32_t value = 0;
  if (JS_ToInt32(context, &offset, data[0]) < 0) return JS_EXCEPTION;
  if (argc < 1) return JS_ThrowTypeError(context, "addOffset needs a number");
  if (JS_ToInt32(context, &value, argv[0]) < 0) return JS_EXCEPTION;
  return JS_NewInt32(context, value + offset);
}

TEST_F(QuickJsTest, NativeFunctionsGetTheirDataAndThrowIntoScript) {
  JSValue offset = JS_NewInt32(context_.get(), 40);
  SetGlobal("addOffset", JS_NewCFunctionData(context_.get(), AddOffset, 1, 0, 1, &offset));
  JS_FreeValue(context_.get(), offset);

  EXPECT_EQ(Run("addOffset(2)"), "42");
  EXPECT_EQ(Run("[1, 2].map((x) => addOffset(x)).join()"), "41,42");
  EXPECT_EQ(Run("try { addOffset(); } catch (e) { e instanceof TypeError ? e.message : 'no'; }"),
            "addOffset needs a number");
  // An exception thrown while the native function converts its argument goes on through it.
  EXPECT_EQ(Run("addOffset({valueOf() { throw new RangeError('from valueOf'); }})"),
            "threw RangeError: from valueOf");
}

TEST_F(QuickJsTest, UncaughtErrorsTellWhereTheyWereThrown) {
  EXPECT_EQ(Run("\n\n  missing.call()"), "threw ReferenceError: 'missing' is not defined");
  const std::string code = "\n\n  missing.call()";
  JSValue result =
      JS_Eval(context_.get(), code.c_str(), code.size(), "page.js", JS_EVAL_TYPE_GLOBAL);
  ASSERT_TRUE(JS_IsException(result));
  JSValue error = JS_GetException(context_.get());
  JSValue stack = JS_GetPropertyStr(context_.get(), error, "stack");
  EXPECT_NE(Text(stack).find("page.js:3:3"), std::string::npos) << Text(stack);
  JS_FreeValue(context_.get(), stack);
  JS_FreeValue(context_.get(), error);

  EXPECT_EQ(Run("let broken = ;"), "threw SyntaxError: unexpected token in expression: ';'");
}

}  // namespace
