// Script values, functions, contexts and extensions, driven through the in-process renderer.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>

#include "engine/cef_v8.h"
#include "standin/headless/in_process.h"
#include "test_app.h"

namespace headless_test {
namespace {

// Exercises the native script interface against a live page: type tests, properties, function
// handlers, context entry, and the lifetime of native data held by script objects. Each test
// starts with a loaded page and its context. It works on that context directly, or runs page
// script through the renderer to see the same state from the other side. Creating objects or
// functions, and calling a function without naming a context, needs a context entered first, and
// each Enter needs a matching Exit.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer_ = std::make_unique<headless::InProcessRenderer>(app_);
    ASSERT_TRUE(renderer_->Load(1, "http://test/page.html", "<html><body>hi</body></html>"));
    // The app records contexts as they are created, so the last one belongs to the page just
    // loaded.
    context_ = app_->contexts.back();
  }
  // Drops the context handle before the renderer it came from, the same order in which the members
  // would be destroyed.
  void TearDown() override {
    context_ = nullptr;
    renderer_.reset();
  }

  // Evaluates in the page's context and gives the value.
  CefRefPtr<CefV8Value> Value(const std::string& code) {
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> exception;
    // Reports a failure without ending the test, since the fatal form cannot be used in a function
    // that returns a value. Callers that dereference the result depend on the code evaluating. No
    // Enter is needed first.
    EXPECT_TRUE(context_->Eval(CefString(code), value, exception))
        << code << ": " << (exception ? exception->GetMessage().ToString() : "");
    return value;
  }

  // Gives the result as JSON text, so strings come with quotes and an array is one string. Whether
  // the evaluation succeeded is not checked here.
  std::string Json(const std::string& code) { return renderer_->Eval(1, code).value; }

  CefRefPtr<TestApp> app_ = new TestApp();
  std::unique_ptr<headless::InProcessRenderer> renderer_;
  CefRefPtr<CefV8Context> context_;
};

TEST_F(ScriptTest, TypeTestsFollowTheValue) {
  struct Case {
    const char* code;
    bool isUndefined, isNull, isBool, isInt, isUInt, isDouble, isString, isObject, isArray,
        isFunction, isDate;
  };
  // One number can pass several tests. 5 is int, unsigned and double; -1 drops unsigned;
  // 2147483648 is one past the largest int, so it drops int; 4294967295 is the largest unsigned
  // value. -0 is a double alone, because an integer could not hold its sign. Arrays, functions and
  // dates also count as objects, while a symbol matches none of the tests.
  const Case cases[] = {
      {"undefined", true, false, false, false, false, false, false, false, false, false, false},
      {"null", false, true, false, false, false, false, false, false, false, false, false},
      {"true", false, false, true, false, false, false, false, false, false, false, false},
      {"5", false, false, false, true, true, true, false, false, false, false, false},
      {"-1", false, false, false, true, false, true, false, false, false, false, false},
      {"4294967295", false, false, false, false, true, true, false, false, false, false, false},
      {"2147483648", false, false, false, false, true, true, false, false, false, false, false},
      {"-2147483648", false, false, false, true, false, true, false, false, false, false, false},
      {"1.5", false, false, false, false, false, true, false, false, false, false, false},
      {"NaN", false, false, false, false, false, true, false, false, false, false, false},
      {"-0", false, false, false, false, false, true, false, false, false, false, false},
      {"'text'", false, false, false, false, false, false, true, false, false, false, false},
      {"({})", false, false, false, false, false, false, false, true, false, false, false},
      {"[1, 2]", false, false, false, false, false, false, false, true, true, false, false},
      {"(function () {})", false, false, false, false, false, false, false, true, false, true,
       false},
      {"new Date(0)", false, false, false, false, false, false, false, true, false, false, true},
      {"Symbol('s')", false, false, false, false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CefRefPtr<CefV8Value> value = Value(c.code);
    // Ends the test on a null value, which the checks below would dereference.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->IsUndefined(), c.isUndefined);
    EXPECT_EQ(value->IsNull(), c.isNull);
    EXPECT_EQ(value->IsBool(), c.isBool);
    EXPECT_EQ(value->IsInt(), c.isInt);
    EXPECT_EQ(value->IsUInt(), c.isUInt);
    EXPECT_EQ(value->IsDouble(), c.isDouble);
    EXPECT_EQ(value->IsString(), c.isString);
    EXPECT_EQ(value->IsObject(), c.isObject);
    EXPECT_EQ(value->IsArray(), c.isArray);
    EXPECT_EQ(value->IsFunction(), c.isFunction);
    EXPECT_EQ(value->IsDate(), c.isDate);
  }
  EXPECT_EQ(Value("-7")->GetIntValue(), -7);
  EXPECT_EQ(Value("4294967295")->GetUIntValue(), 4294967295u);
  // The script escape is one character, and comes out as the two UTF-8 bytes c3 a9.
  EXPECT_EQ(Value("'caf\\u00e9'")->GetStringValue().ToString(), "caf\xc3\xa9");
  EXPECT_DOUBLE_EQ(Value("2.25")->GetDoubleValue(), 2.25);
}

TEST_F(ScriptTest, MembersThatExistWithUndefinedAndAccessesThatThrow) {
  CefRefPtr<CefV8Value> object =
      Value("({ present: undefined, value: 3, get broken() { throw new Error('getter'); } })");
  EXPECT_TRUE(object->HasValue(CefString("present")));
  EXPECT_FALSE(object->HasValue(CefString("absent")));
  // A missing member gives an undefined value, not a null pointer. Null is what a failed access
  // gives, as the throwing getter shows below, so the two can be told apart.
  CefRefPtr<CefV8Value> absent = object->GetValue(CefString("absent"));
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->IsUndefined());
  EXPECT_EQ(object->GetValue(CefString("value"))->GetIntValue(), 3);
  EXPECT_FALSE(object->HasException());
  EXPECT_FALSE(object->GetValue(CefString("broken")));
  // The exception stays on the object whose member was read until it is cleared.
  ASSERT_TRUE(object->HasException());
  EXPECT_EQ(object->GetException()->GetMessage().ToString(), "Uncaught Error: getter");
  object->ClearException();
  EXPECT_FALSE(object->HasException());

  // Both traps throw, so even asking whether a member exists can fail. HasValue then answers
  // false, and only HasException separates that from a plain absence.
  CefRefPtr<CefV8Value> proxy = Value(
      "new Proxy({}, { get() { throw new Error('trap'); }, has() { throw new Error('has'); } })");
  EXPECT_FALSE(proxy->GetValue(CefString("anything")));
  EXPECT_TRUE(proxy->HasException());
  // Without this, the last check could pass on the exception left by the get trap.
  proxy->ClearException();
  EXPECT_FALSE(proxy->HasValue(CefString("anything")));
  EXPECT_TRUE(proxy->HasException());
}

TEST_F(ScriptTest, SetValueAttributesHoldAgainstPageScript) {
  CefRefPtr<CefV8Value> global = context_->GetGlobal();
  struct Case {
    const char* name;
    CefV8PropertyAttribute attribute;
    const char* afterAssign;  // the value after `window[name] = 'changed'`
    bool listed;              // among Object.keys(window)
    bool deletable;
  };
  const Case cases[] = {
      {"plain", V8_PROPERTY_ATTRIBUTE_NONE, "\"changed\"", true, true},
      {"readOnly", V8_PROPERTY_ATTRIBUTE_READONLY, "\"original\"", true, true},
      {"hidden", V8_PROPERTY_ATTRIBUTE_DONTENUM, "\"changed\"", false, true},
      {"fixed", V8_PROPERTY_ATTRIBUTE_DONTDELETE, "\"changed\"", true, false},
      {"all",
       V8_PROPERTY_ATTRIBUTE_READONLY | V8_PROPERTY_ATTRIBUTE_DONTENUM |
           V8_PROPERTY_ATTRIBUTE_DONTDELETE,
       "\"original\"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(
        global->SetValue(CefString(c.name), CefV8Value::CreateString("original"), c.attribute));
    std::string name = c.name;
    EXPECT_EQ(Json("window['" + name + "'] = 'changed'; window['" + name + "']"), c.afterAssign);
    EXPECT_EQ(Json("Object.keys(window).indexOf('" + name + "') >= 0"),
              c.listed ? "true" : "false");
    EXPECT_EQ(Json("delete window['" + name + "']; '" + name + "' in window"),
              c.deletable ? "false" : "true");
  }
  EXPECT_FALSE(global->SetValue(CefString("empty"), nullptr, V8_PROPERTY_ATTRIBUTE_NONE));
  EXPECT_EQ(Json("'empty' in window"), "false");

  // A property the page defined itself is replaced, with the new attributes.
  Json("window.external = { mine: true }");
  ASSERT_TRUE(global->SetValue(CefString("external"), CefV8Value::CreateInt(7),
                               V8_PROPERTY_ATTRIBUTE_READONLY));
  EXPECT_EQ(Json("window.external = 1; window.external"), "7");

  // A name is exactly its units, an unpaired surrogate and a NUL among them, new or replaced.
  constexpr char16_t kOdd[] = u"lone\xD800 and\0nul";
  const std::u16string odd(kOdd, std::size(kOdd) - 1);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(global->SetValue(CefString(odd), CefV8Value::CreateInt(round),
                                 V8_PROPERTY_ATTRIBUTE_READONLY));
    EXPECT_EQ(Json("window['lone\\uD800 and\\0nul']"), std::to_string(round));
  }
  EXPECT_EQ(Json("Object.keys(window).filter(k => k.startsWith('lone')).length"), "1");
}

TEST_F(ScriptTest, NativeFunctionsReachTheirHandler) {
  std::vector<std::string> calls;
  CefRefPtr<CefV8Context> seen;
  // One handler serves four functions and picks an outcome by name: a result, an exception,
  // success without a result, or a refusal. It captures locals by reference, so the functions must
  // not be called once this test's body has ended.
  CefRefPtr<CefV8Handler> handler = new FunctionHandler(
      [&](const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
          CefRefPtr<CefV8Value>& retval, CefString& exception) {
        calls.push_back(name.ToString() + "/" + std::to_string(arguments.size()));
        seen = CefV8Context::GetCurrentContext();
        if (name.ToString() == "fail") {
          exception = CefString("Invalid arguments; expecting a single object");
        } else if (name.ToString() == "add") {
          retval = CefV8Value::CreateInt(arguments[0]->GetIntValue() + arguments[1]->GetIntValue());
        } else if (name.ToString() == "unhandled") {
          // The result is set and then disowned by returning false; the page sees undefined, so a
          // result counts only when the handler returns true.
          retval = CefV8Value::CreateInt(1);
          return false;
        }
        return true;
      });
  // Functions are created in the current context, so the page's context is entered around the
  // setup and left before page script runs.
  ASSERT_TRUE(context_->Enter());
  CefRefPtr<CefV8Value> global = context_->GetGlobal();
  for (const char* name : {"add", "fail", "nothing", "unhandled"}) {
    CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction(CefString(name), handler);
    ASSERT_TRUE(function);
    EXPECT_TRUE(function->IsFunction());
    EXPECT_EQ(function->GetFunctionName().ToString(), name);
    // The function hands back the very handler it was created with, not a wrapper.
    EXPECT_EQ(function->GetFunctionHandler().get(), handler.get());
    global->SetValue(CefString(name), function, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  EXPECT_FALSE(CefV8Value::CreateFunction(CefString(""), handler));
  // A null handler yields a null function.
  EXPECT_FALSE(CefV8Value::CreateFunction(CefString("x"), nullptr));
  ASSERT_TRUE(context_->Exit());

  EXPECT_EQ(Json("add(2, 3)"), "5");
  // A null receiver does not stop the call from reaching the handler.
  EXPECT_EQ(Json("add.call(null, 1, 1)"), "2");
  EXPECT_EQ(Json("[typeof nothing(), typeof unhandled()]"), "[\"undefined\",\"undefined\"]");
  // The handler supplies just the text; script catches a real Error object whose message is that
  // text, unchanged.
  EXPECT_EQ(Json("try { fail(); 'no' } catch (e) { [e instanceof Error, e.message] }"),
            "[true,\"Invalid arguments; expecting a single object\"]");
  // While a page calls a native function, the current context is the page's own, with no Enter by
  // the handler.
  EXPECT_TRUE(seen && seen->IsSame(context_));
  EXPECT_EQ(calls.front(), "add/2");
  seen = nullptr;
}

TEST_F(ScriptTest, HandlersMayRunScriptThatCallsThemAgain) {
  int depth = 0;
  // Each call below 3 looks the function up again and calls it with n + 1. Starting from 0, the
  // handler runs for 0, 1, 2 and 3, and "bottom" is passed back through every level as the result.
  CefRefPtr<CefV8Handler> handler = new FunctionHandler(
      [&](const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
          CefRefPtr<CefV8Value>& retval, CefString&) {
        int n = arguments[0]->GetIntValue();
        depth = std::max(depth, n);
        if (n < 3) {
          CefRefPtr<CefV8Value> again =
              CefV8Context::GetCurrentContext()->GetGlobal()->GetValue(CefString("recurse"));
          // Works without naming a context because the handler is already running inside one.
          retval = again->ExecuteFunction(nullptr, {CefV8Value::CreateInt(n + 1)});
        } else {
          retval = CefV8Value::CreateString("bottom");
        }
        return true;
      });
  ASSERT_TRUE(context_->Enter());
  context_->GetGlobal()->SetValue(CefString("recurse"),
                                  CefV8Value::CreateFunction(CefString("recurse"), handler),
                                  V8_PROPERTY_ATTRIBUTE_NONE);
  context_->Exit();
  EXPECT_EQ(Json("recurse(0)"), "\"bottom\"");
  EXPECT_EQ(depth, 3);
}

TEST_F(ScriptTest, ExecuteFunctionWithContextEntersAndKeepsExceptionsOnTheFunction) {
  CefRefPtr<CefV8Value> add = Value("(function (a, b) { return this.base + a + b; })");
  CefRefPtr<CefV8Value> receiver = Value("({ base: 10 })");
  // Nothing is entered at this point, so the call below must enter the context itself and leave it
  // again afterwards.
  EXPECT_FALSE(CefV8Context::InContext());
  CefRefPtr<CefV8Value> sum =
      add->ExecuteFunctionWithContext(context_, receiver,
                                      {CefV8Value::CreateInt(1), CefV8Value::CreateInt(2)});
  ASSERT_TRUE(sum);
  // 10 + 1 + 2: the 10 comes from the receiver, so a lost receiver would not give 13.
  EXPECT_EQ(sum->GetIntValue(), 13);
  EXPECT_FALSE(CefV8Context::InContext());
  // Without a current context there is nothing to run in.
  EXPECT_FALSE(add->ExecuteFunction(receiver, {}));

  CefRefPtr<CefV8Value> thrower = Value("(function () { throw new TypeError('bad'); })");
  EXPECT_FALSE(thrower->ExecuteFunctionWithContext(context_, nullptr, {}));
  // The exception is kept on the function that was called, where the native caller can read it.
  ASSERT_TRUE(thrower->HasException());
  EXPECT_EQ(thrower->GetException()->GetMessage().ToString(), "Uncaught TypeError: bad");
  // An exception handed to the native caller is not uncaught, so it reaches neither the app's
  // callback nor the console.
  EXPECT_TRUE(app_->EventsStartingWith("uncaught").empty());
  EXPECT_TRUE(renderer_->TakeConsole().empty());
}

TEST_F(ScriptTest, EnterAndExitNestAndFailWhenUnbalancedOrReleased) {
  ASSERT_TRUE(renderer_->Load(2, "http://test/other.html", "<p>other</p>"));
  // Browser 2 was loaded last, so its context is the newest recorded.
  CefRefPtr<CefV8Context> other = app_->contexts.back();
  // Nothing has been entered yet, so there is nothing to leave.
  EXPECT_FALSE(context_->Exit());
  ASSERT_TRUE(context_->Enter());
  ASSERT_TRUE(other->Enter());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(other));
  EXPECT_TRUE(CefV8Context::GetEnteredContext()->IsSame(other));
  EXPECT_FALSE(context_->Exit());  // not the innermost
  EXPECT_TRUE(other->Exit());
  // The refused Exit above changed nothing: leaving the inner context makes the outer one current
  // again.
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context_));
  EXPECT_TRUE(context_->Exit());
  EXPECT_FALSE(CefV8Context::GetCurrentContext());

  EXPECT_TRUE(other->GetFrame() && other->GetBrowser());
  EXPECT_EQ(other->GetBrowser()->GetIdentifier(), 2);
  // Closing the browser releases its context while this handle still refers to it. The handle
  // stays usable, but every request made through it fails or gives null.
  renderer_->CloseBrowser(2);
  EXPECT_FALSE(other->IsValid());
  EXPECT_FALSE(other->Enter());
  EXPECT_FALSE(other->GetGlobal());
  EXPECT_FALSE(other->GetFrame());
}

// Adds one to the counter when destroyed, which makes the end of native data visible. The counter
// is a plain pointer, so it has to outlive every instance, including those held by page objects.
class Tracked : public CefRefCounted<CefBase> {
 public:
  explicit Tracked(int* released) : released_(released) {}
  ~Tracked() override { ++*released_; }

 private:
  int* released_;
};

// Three trackers end at three different moments: the refused one at once, the one on an
// unreachable object at collection, and the one on a page global when the browser closes.
TEST_F(ScriptTest, UserDataIsReleasedWhenTheObjectIsCollected) {
  int released = 0;
  {
    // The inner scope makes the native handles go away, so that afterwards only the page's global
    // keeps an object alive.
    ASSERT_TRUE(context_->Enter());
    CefRefPtr<CefV8Value> kept = CefV8Value::CreateObject(nullptr);
    CefRefPtr<CefV8Value> dropped = CefV8Value::CreateObject(nullptr);
    ASSERT_TRUE(kept->SetUserData(new Tracked(&released)));
    ASSERT_TRUE(dropped->SetUserData(new Tracked(&released)));
    EXPECT_TRUE(kept->GetUserData());
    context_->GetGlobal()->SetValue(CefString("kept"), kept, V8_PROPERTY_ATTRIBUTE_NONE);
    // An object made by page script cannot carry user data, so the tracker passed here has no
    // owner and is destroyed straight away.
    EXPECT_FALSE(Value("({})")->SetUserData(new Tracked(&released)));  // not made by the engine
    context_->Exit();
  }
  EXPECT_EQ(released, 1);  // the refused one
  renderer_->CollectGarbage();
  EXPECT_EQ(released, 2);
  EXPECT_TRUE(Value("kept")->GetUserData());
  // Done here and not left to TearDown, because the last tracker writes to a local that is gone
  // once this body returns.
  renderer_->CloseBrowser(1);
  EXPECT_EQ(released, 3);
}

// Keeps the receiver and arguments of its "keep" calls.
class KeepingHandler : public CefRefCounted<CefV8Handler> {
 public:
  // Any other name succeeds without storing anything, so "drop" takes the same path as "keep" but
  // holds on to nothing.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    if (name == CefString("keep")) {
      receiver = object;
      kept = arguments;
    }
    return true;
  }
  // Keeping these handles keeps the page's objects, and their user data, from being collected.
  CefRefPtr<CefV8Value> receiver;
  CefV8ValueList kept;
};

// Three tracked objects pass through native calls: one as receiver, one as a kept argument, one as
// an argument that is not kept. After the page forgets them all, the handler's handles decide
// which survive.
TEST_F(ScriptTest, WhatANativeFunctionKeepsOfItsCallOutlivesTheCall) {
  int released = 0;
  CefRefPtr<KeepingHandler> handler = new KeepingHandler();
  ASSERT_TRUE(context_->Enter());
  CefRefPtr<CefV8Value> global = context_->GetGlobal();
  for (const char* name : {"keep", "drop"}) {
    global->SetValue(CefString(name), CefV8Value::CreateFunction(CefString(name), handler),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  }
  for (const char* name : {"receiver", "kept", "dropped"}) {
    CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
    ASSERT_TRUE(object->SetUserData(new Tracked(&released)));
    global->SetValue(CefString(name), object, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // The handle to the global is let go too, and the loop's handles ended with each turn, so none
  // here can hold an object.
  global = nullptr;
  context_->Exit();
  // Afterwards only the handler holds what it kept.
  Value(
      "(function () { var r = receiver, k = kept, d = dropped;"
      " delete window.receiver; delete window.kept; delete window.dropped;"
      " keep.call(r, k); drop(d); })()");

  renderer_->CollectGarbage();
  // Just the dropped object has gone; the receiver and the kept argument are still held by the
  // handler.
  EXPECT_EQ(released, 1);
  ASSERT_EQ(handler->kept.size(), 1u);
  EXPECT_TRUE(handler->kept[0]->GetUserData());
  EXPECT_TRUE(handler->receiver->GetUserData());

  // The collector scans the stack conservatively, so a stale pointer may keep what was just let
  // go; closing the browser releases everything whatever the stack holds.
  handler->kept.clear();
  handler->receiver = nullptr;
  // Also has to happen inside the body, since the remaining trackers write to the local counter.
  renderer_->CloseBrowser(1);
  EXPECT_EQ(released, 3);
}

TEST_F(ScriptTest, ValuesMayBeReleasedOnAnyThread) {
  int released = 0;
  ASSERT_TRUE(context_->Enter());
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  ASSERT_TRUE(object->SetUserData(new Tracked(&released)));
  context_->Exit();
  // The handle is moved into the thread, so the release there is the last one. Joining makes sure
  // it has happened before the renderer is asked to act on it.
  std::thread([held = std::move(object)]() mutable { held = nullptr; }).join();
  // The protection the other thread dropped takes effect on the renderer thread.
  renderer_->RunUntilIdle();
  // The object was never placed on the page, so once the released handle is processed nothing
  // keeps it.
  renderer_->CollectGarbage();
  EXPECT_EQ(released, 1);
}

// Serves one name and leaves the rest alone. Returning false means the name is not handled, and
// the object then behaves as an ordinary one for it.
class MapAccessor : public CefRefCounted<CefV8Accessor> {
 public:
  bool Get(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override {
    if (name.ToString() == "secret") {
      // Returning true with an exception set makes the read throw; the name counts as handled.
      exception = CefString("not readable");
      return true;
    }
    if (name.ToString() != "dynamic") return false;
    // Counts before building the text, so the first read gives "from native 1" and a repeated read
    // would show in the number.
    retval = CefV8Value::CreateString(CefString("from native " + std::to_string(++reads)));
    return true;
  }
  bool Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
           CefString&) override {
    if (name.ToString() != "dynamic") return false;
    written = value->GetStringValue().ToString();
    return true;
  }
  int reads = 0;
  std::string written;
};

TEST_F(ScriptTest, AccessorsServeTheirObjectsProperties) {
  CefRefPtr<MapAccessor> accessor = new MapAccessor();
  ASSERT_TRUE(context_->Enter());
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(accessor);
  context_->GetGlobal()->SetValue(CefString("served"), object, V8_PROPERTY_ATTRIBUTE_NONE);
  context_->Exit();
  EXPECT_EQ(Json("served.dynamic"), "\"from native 1\"");
  // Setting "dynamic" goes to the accessor, while "plain" is declined by it and stored as a normal
  // property, so it reads back as 2.
  EXPECT_EQ(Json("served.dynamic = 'set'; served.plain = 2; served.plain"), "2");
  EXPECT_EQ(accessor->written, "set");
  EXPECT_EQ(Json("try { served.secret } catch (e) { e.message }"), "\"not readable\"");
  std::vector<CefString> keys;
  ASSERT_TRUE(Value("({ b: 1, a: 2 })")->GetKeys(keys));
  ASSERT_EQ(keys.size(), 2u);
  // Keys come in the order they were written, b before a, not sorted.
  EXPECT_EQ(keys[0].ToString() + keys[1].ToString(), "ba");
}

// Sets up its own app and renderer without the fixture, because the callbacks must be in place
// before the renderer starts. The results vector fills in order: the valid extension, the one that
// does not compile, the check from inside the new context, then the late registration.
TEST(ExtensionTest, RegisteredOnlyBeforeTheFirstContextAndOnlyWhenItCompiles) {
  CefRefPtr<TestApp> app = new TestApp();
  std::vector<bool> results;
  app->onWebKitInitialized = [&] {
    results.push_back(CefRegisterExtension(
        CefString("v8/good"), CefString("function fromExtension() { return 41 + 1; }"), nullptr));
    // A syntax error is reported by the return value at registration, and does not prevent the
    // good extension from working.
    results.push_back(
        CefRegisterExtension(CefString("v8/bad"), CefString("function ( {"), nullptr));
  };
  app->onContextCreated = [&](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                              CefRefPtr<CefV8Context> context) {
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> exception;
    // The extension's code has already run when the context is reported.
    results.push_back(context->Eval(CefString("fromExtension()"), value, exception) &&
                      value->GetIntValue() == 42);
  };
  headless::InProcessRenderer renderer(app);
  ASSERT_TRUE(renderer.Load(1, "http://test/", "<p></p>"));
  // A context exists by now, so registration is refused.
  results.push_back(
      CefRegisterExtension(CefString("v8/late"), CefString("var late = 1;"), nullptr));
  EXPECT_EQ(results, (std::vector<bool>{true, false, true, false}));
  // The refused code was not run in the existing context either.
  EXPECT_EQ(renderer.Eval(1, "typeof late").value, "\"undefined\"");
}

}  // namespace
}  // namespace headless_test
