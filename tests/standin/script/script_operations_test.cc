// The operations bindings perform on script values and objects, in a context with no page
// around it. The same cases run on each engine the layer is built on.
#include "standin/script/script_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "script_test_engine.h"
#include "standin/script/js_string.h"

namespace script_test {
namespace {

// Checks the script layer's operations from both sides: a value is made natively and examined by
// script, or the other way round, mostly by way of globals set on the context. Run evaluates code
// in the fixture's engine and Text turns a value into UTF-8 to compare. Native callbacks between
// the tests give script something to call, and some leave their results in file-level variables
// that the next test reads. A test that makes a class releases it once it has made the last object
// of it.
class ScriptOperationsTest : public ::testing::Test {
 protected:
  script::ContextRef ctx() const { return engine_.ctx(); }
  script::ValueRef Run(const std::string& code) { return engine_.Run(code); }
  std::string Text(script::ValueRef value) { return script::ValueToUtf8(ctx(), value); }

  // GoogleTest builds a new fixture for each test, so globals set by one are not there in the
  // next. Within a test they stay until Renew.
  ScriptTestEngine engine_;
};

// Each setup breaks the lookup or the use of the constructor at another point: a name the page
// lacks, a value that is not a function, a getter that throws, a constructor that throws. The
// message survives in all of them and only the type falls back to Error.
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
    // The setups overwrite the global TypeError, so without a new context one case would spoil
    // those after it.
    engine_.Renew();
    Run(c.setup);
    script::ValueRef error = script::MakeError(ctx(), c.type, "Illegal invocation");
    ASSERT_TRUE(script::IsObject(ctx(), error)) << c.setup;
    EXPECT_EQ(Text(error), c.text) << c.setup;
  }
}

TEST_F(ScriptOperationsTest, PropertiesReadAsTheyAreAndAThrowingGetterAsNoValue) {
  // A value handle and an object handle differ only in const, so a value known to be an object
  // needs no more than this cast.
  script::ObjectRef object = const_cast<script::ObjectRef>(
      Run("({plain: 'here', get broken() { throw new Error('no'); }})"));
  EXPECT_EQ(Text(script::GetProperty(ctx(), object, "plain")), "here");
  EXPECT_EQ(Text(script::GetProperty(ctx(), object, "missing")), "undefined");
  // Null sets a getter that threw apart from a missing property, whose value is the script value
  // undefined.
  EXPECT_EQ(script::GetProperty(ctx(), object, "broken"), nullptr);

  // The two attributes are seen from script below. Assigning 8 is ignored, as sloppy code does
  // with a read-only property, so 7 is read back; Object.keys leaves out `hidden` and lists only
  // the other two.
  script::SetProperty(ctx(), object, "hidden", script::Number(ctx(), 7),
                      script::kAttributeDontEnum | script::kAttributeReadOnly);
  script::SetProperty(ctx(), engine_.global(), "probe", object);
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
    // Conversion is apart from the type test: '12' is not a number yet converts to 12, and null
    // converts to 0. A valueOf that throws gives NaN, and the exception goes no further.
    double number = script::ToNumber(ctx(), value);
    // NaN is unequal even to itself, so EXPECT_EQ could not pass for these cases.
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
  // Tables of members carry no length and end at the entry with a null name. This one has only
  // that entry, so the class has no functions.
  const script::ClassFunction noFunctions[] = {{nullptr, nullptr, 0}};
  script::ClassRef thingClass = script::MakeClass("Thing", noFunctions, nullptr);
  int data = 0;
  script::ObjectRef thing = script::MakeObject(ctx(), thingClass, &data);
  script::ObjectRef plain = script::MakeObject(ctx());

  EXPECT_TRUE(script::IsObjectOfClass(ctx(), thing, thingClass));
  EXPECT_FALSE(script::IsObjectOfClass(ctx(), plain, thingClass));
  // The object holds the address it was given, not a copy of the int.
  EXPECT_EQ(script::DataOf(thing), &data);
  script::SetProperty(ctx(), engine_.global(), "thing", thing);
  // The name given to MakeClass is what script sees when it turns the object into text.
  EXPECT_EQ(Text(Run("String(thing)")), "[object Thing]");

  // Only the pointer is dropped; the object lives on, still reachable as the global `thing`.
  // Callbacks that use DataOf therefore have to expect null, as those of the counter below do.
  script::SetData(thing, nullptr);
  EXPECT_EQ(script::DataOf(thing), nullptr);
  script::ReleaseClass(thingClass);
}

// A counter's members: its data is the count; `fail` throws what it is given.
script::ValueRef Increment(script::ContextRef ctx, script::ObjectRef, script::ObjectRef self,
                           std::size_t argc, const script::ValueRef argv[],
                           script::ValueRef* exception) {
  // The cast relies on counters being made with the address of a double. Null means that `self`
  // carries no data, as in increment.call({}), so it is checked before the count is touched.
  auto* count = static_cast<double*>(script::DataOf(self));
  if (!count) {
    *exception = script::MakeError(ctx, "TypeError", "Illegal invocation");
    // A callback throws by setting the exception and returning null.
    return nullptr;
  }
  *count += argc > 0 ? script::ToNumber(ctx, argv[0]) : 1;
  // The new count is the result, so script sees each step: from 0, increment() gives 1 and then
  // increment(2) gives 3.
  return script::Number(ctx, *count);
}

// Throws its argument as it is, without wrapping it in a new error. That is why script can still
// find the caught object to be a RangeError.
script::ValueRef Fail(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                      std::size_t argc, const script::ValueRef argv[],
                      script::ValueRef* exception) {
  *exception = argc > 0 ? argv[0] : script::Undefined(ctx);
  return nullptr;
}

// Serves both `count` and `readOnlyCount`: the name is ignored, so the two read the same double.
// An object without data reads as undefined here, where Increment throws.
script::ValueRef GetCount(script::ContextRef ctx, script::ObjectRef self, script::StringRef,
                          script::ValueRef*) {
  auto* count = static_cast<double*>(script::DataOf(self));
  return count ? script::Number(ctx, *count) : script::Undefined(ctx);
}

// Returns true with or without data, which claims the assignment as handled; HookSet further down
// shows the other answer.
bool SetCount(script::ContextRef ctx, script::ObjectRef self, script::StringRef,
              script::ValueRef value, script::ValueRef*) {
  auto* count = static_cast<double*>(script::DataOf(self));
  if (count) *count = script::ToNumber(ctx, value);
  return true;
}

TEST_F(ScriptOperationsTest, ClassMembersReachTheDataOfTheirObject) {
  const script::ClassFunction functions[] = {{"increment", Increment, script::kAttributeNone},
                                             {"fail", Fail, script::kAttributeDontEnum},
                                             {nullptr, nullptr, 0}};
  // `readOnlyCount` has no setter and is marked read-only, so an assignment to it from sloppy code
  // is ignored without an error.
  const script::ClassProperty values[] = {{"count", GetCount, SetCount, script::kAttributeNone},
                                          {"readOnlyCount", GetCount, nullptr,
                                           script::kAttributeReadOnly},
                                          {nullptr, nullptr, nullptr, 0}};
  script::ClassRef counterClass = script::MakeClass("Counter", functions, values);
  // Each object is given the address of its own double, so two objects of one class count apart.
  // They start at different values so that a mix-up would show.
  double first = 0, second = 10;
  script::SetProperty(ctx(), engine_.global(), "first",
                      script::MakeObject(ctx(), counterClass, &first));
  script::SetProperty(ctx(), engine_.global(), "second",
                      script::MakeObject(ctx(), counterClass, &second));

  struct Case {
    const char* code;
    const char* result;
  };
  const Case cases[] = {
      {"first.increment(); first.increment(2)", "3"},
      {"second.increment(); second.count", "11"},
      {"first.count = 7; [first.count, first.readOnlyCount].join()", "7,7"},
      {"first.readOnlyCount = 1; first.count", "7"},
      // A member called on an object not of its class reaches no data.
      {"try { first.increment.call({}) } catch (e) { String(e) }", "TypeError: Illegal invocation"},
      {"try { first.fail(new RangeError('thrown')) } catch (e) { e instanceof RangeError }",
       "true"},
  };
  // The cases build on each other, so their order matters. `first` goes from 0 to 1 and 3, is set
  // to 7 and stays there, as the later cases do not reach its count; `second` goes from 10 to 11.
  // The checks after the loop read the doubles themselves, to show that script worked on them and
  // not on copies.
  for (const Case& c : cases) EXPECT_EQ(Text(Run(c.code)), c.result) << c.code;
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 11);
  script::ReleaseClass(counterClass);
}

// What `keep` was last given, protected from the collector.
script::ValueRef kept = nullptr;

// Holds at most one value: the old one is unprotected before the new one is protected, so the
// calls stay in pairs. Without an argument it only lets go.
script::ValueRef Keep(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                      std::size_t argc, const script::ValueRef argv[], script::ValueRef*) {
  if (kept) script::Unprotect(ctx, kept);
  kept = argc > 0 ? argv[0] : nullptr;
  if (kept) script::Protect(ctx, kept);
  return script::Undefined(ctx);
}

TEST_F(ScriptOperationsTest, AnObjectHasOneHandleAndAProtectedOneOutlivesItsCall) {
  script::ObjectRef made = script::MakeObject(ctx());
  script::SetProperty(ctx(), engine_.global(), "made", made);
  // Handles are compared as pointers here. An object that went to script and came back must have
  // the handle it started with, and two objects made alike must have different ones, or comparing
  // handles would not tell whether objects are the same.
  EXPECT_EQ(Run("made"), made);
  EXPECT_EQ(script::GlobalObjectOf(ctx()), engine_.global());
  EXPECT_NE(Run("({})"), Run("({})"));

  const script::ClassFunction functions[] = {{"keep", Keep, script::kAttributeNone},
                                             {nullptr, nullptr, 0}};
  script::ClassRef keeperClass = script::MakeClass("Keeper", functions, nullptr);
  script::SetProperty(ctx(), engine_.global(), "keeper", script::MakeObject(ctx(), keeperClass));
  // No variable refers to the object passed to `keep`, so once this call is over only Protect
  // keeps it from being collected.
  Run("keeper.keep({name: 'kept ' + 'across calls'}); [1, 2, 3].map(x => ({x}))");
  script::CollectGarbageNow(ctx());
  // Makes many short-lived objects between the two collections. Had the kept object been freed by
  // the first, its storage would likely be reused by now and the checks below would notice.
  Run("for (let i = 0; i < 1000; ++i) ({i})");
  script::CollectGarbageNow(ctx());
  // An assertion that ends the test, as the next line reads a property of the object.
  ASSERT_TRUE(script::IsObject(ctx(), kept));
  EXPECT_EQ(script::StringProperty(ctx(), kept, "name"), "kept across calls");
  // Lets go while the context is still there. `kept` outlives the test, and would otherwise be
  // left pointing into an engine that is gone.
  Run("keeper.keep()");
  EXPECT_EQ(kept, nullptr);
  script::ReleaseClass(keeperClass);
}

// Objects of the class that `make` makes carry a number, whose finalizer counts them.
int finalizedCount = 0;
// Only the address matters, as a mark to recognise; the number itself is not read.
int finalizedData = 0;
// A callback has no parameter for the class, so the test stores it here before script can call
// `make`.
script::ClassRef finalizedClass = nullptr;

// Counts an object only if its data can still be read, so the count shows both that the finalizer
// ran and that the data was still attached at that time.
void CountFinalized(script::ObjectRef object) {
  if (script::DataOf(object) == &finalizedData) ++finalizedCount;
}

script::ValueRef MakeFinalized(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                               std::size_t, const script::ValueRef[], script::ValueRef*) {
  return script::MakeObject(ctx, finalizedClass, &finalizedData);
}

TEST_F(ScriptOperationsTest, ACollectedObjectOfAClassIsFinalizedWithItsData) {
  const script::ClassFunction noFunctions[] = {{nullptr, nullptr, 0}};
  finalizedClass = script::MakeClass("Finalized", noFunctions, nullptr, CountFinalized);
  const script::ClassFunction functions[] = {{"make", MakeFinalized, script::kAttributeNone},
                                             {nullptr, nullptr, 0}};
  script::ClassRef makerClass = script::MakeClass("Maker", functions, nullptr);
  script::SetProperty(ctx(), engine_.global(), "maker", script::MakeObject(ctx(), makerClass));
  // The counter lives as long as the process, so a repeated run of the test would otherwise start
  // from the old count.
  finalizedCount = 0;

  // Of the 101 objects made, `held` keeps one and the loop drops 100. The final 0 is there to be
  // the script's value: without it that would be the last object made, and the test engine may
  // hold on to what Run returns.
  Run("var held = maker.make(); for (let i = 0; i < 100; ++i) maker.make(); 0");
  script::CollectGarbageNow(ctx());
  // A collector that scans the native stack may keep a few; it must not keep them all, and
  // never the one script still holds.
  EXPECT_GT(finalizedCount, 0);
  // If `held` were finalized along with all the others, the count would be 101.
  EXPECT_LE(finalizedCount, 100);
  EXPECT_EQ(Text(Run("String(held)")), "[object Finalized]");

  // The classes are released last, after the final use of `maker` and `held` by script.
  script::ReleaseClass(makerClass);
  script::ReleaseClass(finalizedClass);
}

// Objects that `remember` makes are noted with the handle native code got, and so are the
// handles their finalizer is given.
std::vector<script::ObjectRef> rememberedHandles;
// Pointers kept only to be compared. The objects behind them are gone, so they must not be passed
// to any operation.
std::vector<script::ObjectRef> finalizedHandles;
script::ClassRef rememberedClass = nullptr;

// Runs while the object is being finalized, so it notes the handle and does nothing else with it.
void NoteFinalized(script::ObjectRef object) { finalizedHandles.push_back(object); }

// Adds to the list in the order of creation, so the object at index i of the script's array
// belongs to entry i here. IsRemembered depends on that.
script::ValueRef MakeRemembered(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                                std::size_t, const script::ValueRef[], script::ValueRef*) {
  script::ObjectRef made = script::MakeObject(ctx, rememberedClass, &finalizedData);
  rememberedHandles.push_back(made);
  return made;
}

// Whether the object script passes has the handle native code got when it made the i-th.
script::ValueRef IsRemembered(script::ContextRef ctx, script::ObjectRef, script::ObjectRef,
                              std::size_t argc, const script::ValueRef argv[], script::ValueRef*) {
  const auto i = static_cast<std::size_t>(script::ToNumber(ctx, argv[1]));
  return script::Boolean(ctx, argc == 2 && i < rememberedHandles.size() &&
                                  argv[0] == rememberedHandles[i]);
}

TEST_F(ScriptOperationsTest, AnObjectKeepsItsHandleWhileScriptHoldsItAndIsFinalizedWithIt) {
  const script::ClassFunction noFunctions[] = {{nullptr, nullptr, 0}};
  rememberedClass = script::MakeClass("Remembered", noFunctions, nullptr, NoteFinalized);
  const script::ClassFunction functions[] = {{"remember", MakeRemembered, script::kAttributeNone},
                                             {"isRemembered", IsRemembered, script::kAttributeNone},
                                             {nullptr, nullptr, 0}};
  script::ClassRef makerClass = script::MakeClass("Maker", functions, nullptr);
  script::SetProperty(ctx(), engine_.global(), "maker", script::MakeObject(ctx(), makerClass));
  // Handles left from an earlier run would shift the indexes and make the size check fail.
  rememberedHandles.clear();
  finalizedHandles.clear();

  // The calls that made them are over: script alone holds them now.
  Run("var held = []; for (let i = 0; i < 100; ++i) held.push(maker.remember()); 0");
  ASSERT_EQ(rememberedHandles.size(), 100u);
  // Sends each object back to native code with its index. The filter keeps those whose handle is
  // unchanged, so 100 means that all of them kept theirs.
  EXPECT_EQ(Text(Run("held.filter((o, i) => maker.isRemembered(o, i)).length")), "100");
  // The array still refers to all the objects, so none may have been finalized yet.
  EXPECT_TRUE(finalizedHandles.empty());

  // The array was the only thing in script that referred to the objects, so all 100 can be
  // collected after this.
  Run("held = null; 0");
  script::CollectGarbageNow(ctx());
  // A collector that scans the native stack may keep a few; each one finalized is named by the
  // handle it was made with.
  EXPECT_GT(finalizedHandles.size(), 0u);
  // Looks each handle up instead of comparing whole lists, because neither the number of finalized
  // objects nor their order is fixed.
  for (script::ObjectRef finalized : finalizedHandles) {
    EXPECT_NE(std::find(rememberedHandles.begin(), rememberedHandles.end(), finalized),
              rememberedHandles.end());
  }
  script::ReleaseClass(makerClass);
  script::ReleaseClass(rememberedClass);
}

TEST_F(ScriptOperationsTest, ArraysHoldTheirElementsInOrder) {
  // Three types in a known order, so that the JSON text shows a swapped, lost or converted
  // element.
  const std::vector<script::ValueRef> elements{script::Number(ctx(), 1), script::Null(ctx()),
                                               script::MakeString(ctx(), std::string_view("c"))};
  script::SetProperty(ctx(), engine_.global(), "made", script::MakeArray(ctx(), elements));
  // An empty list must give an empty array and not a null handle or undefined. Array.isArray in
  // the check below also rules out a mere array-like object.
  script::SetProperty(ctx(), engine_.global(), "none", script::MakeArray(ctx(), {}));
  EXPECT_EQ(Text(Run("JSON.stringify([Array.isArray(made), made, none])")),
            "[true,[1,null,\"c\"],[]]");
}

TEST_F(ScriptOperationsTest, StringsCrossUnchangedEvenWithUnpairedSurrogates) {
  // Script strings are made of UTF-16 units. U+1F600 is the pair 55357,56832 and becomes one
  // character of four bytes in UTF-8. A lone 0xD800, unit 55296, has no UTF-8 form and becomes
  // U+FFFD, the bytes EF BF BD.
  struct Case {
    std::u16string text;
    const char* units;  // the code units as script sees them
    const char* utf8;   // as UTF-8 text, unpaired surrogates replaced
  };
  const Case cases[] = {
      {u"", "", ""},
      {u"plain", "112,108,97,105,110", "plain"},
      {u"\u00e9\u4e2d", "233,20013", "\xc3\xa9\xe4\xb8\xad"},
      {u"\U0001F600", "55357,56832", "\xf0\x9f\x98\x80"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b", "97,55296,98",
       "a\xef\xbf\xbd"
       "b"},
      {std::u16string(1, char16_t(0xDC00)), "56320", "\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    script::ValueRef made = script::MakeString(ctx(), std::u16string_view(c.text));
    script::SetProperty(ctx(), engine_.global(), "made", made);
    // Has script read the units one by one as numbers, so that converting the text back cannot
    // hide a change made on the way in.
    EXPECT_EQ(Text(Run("Array.from({length: made.length}, (_, i) => made.charCodeAt(i)).join()")),
              c.units);
    // The way back through UTF-16 loses nothing, not even a lone surrogate; only the UTF-8 text
    // below replaces it.
    EXPECT_EQ(script::ValueToU16(ctx(), Run("made")), c.text) << c.units;
    EXPECT_EQ(Text(made), c.utf8) << c.units;
  }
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
    // Needs a group but no context, as nothing is run: code that would throw when run still
    // compiles. A `return` outside a function and a second `let` of the same name are errors of
    // the text itself, so they do not.
    EXPECT_EQ(script::CompilesAsScript(engine_.group(), CefString(c.code)), c.compiles) << c.code;
  }
}

TEST_F(ScriptOperationsTest, AnErrorSaysWhereItWasMadeAlikeOnEitherEngine) {
  struct Case {
    const char* code;
    const char* url;
    // The number given to the first line of the code. With 10, an error on the second line is
    // reported at 11.
    int firstLine;
    const char* where;  // "url line:column"
    const char* stack;
  };
  // Columns count from 1. For a call they name the opening parenthesis: in the first case `Error`
  // fills columns 29 to 33, so the error is at 34, and `fail();` on the next line is called at
  // 11:5. For a property read it is the dot, which is column 33 in the line with `null.f`. A
  // column of 0 goes with errors that have none to report.
  const Case cases[] = {
      {"function fail() { throw new Error('boom'); }\nfail();", "https://x.test/a.js", 10,
       "https://x.test/a.js 10:34",
       "fail@https://x.test/a.js:10:34\nglobal code@https://x.test/a.js:11:5"},
      // An anonymous function has no name, a native one no place.
      {"\n  [1].forEach(function () { null.f; });", "https://x.test/a.js", 10,
       "https://x.test/a.js 11:33",
       "@https://x.test/a.js:11:33\nforEach@[native code]\nglobal code@https://x.test/a.js:11:14"},
      {"var o = {};\n(() => { o.f(); })();", "https://x.test/a.js", 1, "https://x.test/a.js 2:13",
       "@https://x.test/a.js:2:13\nglobal code@https://x.test/a.js:2:19"},
      // Where the error was made, not where it was thrown.
      {"function f() {\n  return new Error('made');\n}\nthrow f();", "page.html", 3,
       "page.html 4:19", "f@page.html:4:19\nglobal code@page.html:6:8"},
      // A syntax error has its line and no stack.
      {"a b", "https://x.test/a.js", 7, "https://x.test/a.js 7:0", ""},
      {"function f() { throw new Error('boom'); }\nf();", "", 1, " 1:31", "f@\nglobal code@"},
      {"throw 'text';", "https://x.test/a.js", 1, " 0:0", ""},
  };
  for (const Case& c : cases) {
    // Starts as null for each case, so the assertion below cannot pass on the exception of the
    // case before.
    script::ValueRef exception = nullptr;
    EXPECT_EQ(script::EvaluateScript(ctx(), CefString(c.code), CefString(c.url), c.firstLine,
                                     &exception),
              nullptr);
    ASSERT_NE(exception, nullptr) << c.code;
    script::ErrorLocation location = script::LocationOf(ctx(), exception);
    EXPECT_EQ(location.url + " " + std::to_string(location.line) + ":" +
                  std::to_string(location.column),
              c.where)
        << c.code;
    EXPECT_EQ(location.stack, c.stack) << c.code;
  }
}

TEST_F(ScriptOperationsTest, ScriptsAndCallsGiveTheirValueOrWhatTheyThrew) {
  script::ValueRef exception = nullptr;
  // The value is that of the last expression, add(2, 3), which is 5. The `var` also leaves `add`
  // on the global object, where the next step fetches it.
  script::ValueRef sum =
      script::EvaluateScript(ctx(), CefString("var add = (a, b) => a + b; add(2, 3)"), CefString(),
                             1, &exception);
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(script::ToNumber(ctx(), sum), 5);

  script::ObjectRef add =
      const_cast<script::ObjectRef>(script::GetProperty(ctx(), engine_.global(), "add"));
  // A number and a string, so the result shows the order and the types of the arguments: 4 + 'x'
  // is '4x', while the other order would give 'x4'.
  script::ValueRef arguments[] = {script::Number(ctx(), 4),
                                  script::MakeString(ctx(), std::string_view("x"))};
  EXPECT_EQ(Text(script::CallAsFunction(ctx(), add, nullptr, 2, arguments, &exception)), "4x");
  EXPECT_EQ(exception, nullptr);

  script::ObjectRef thrower =
      const_cast<script::ObjectRef>(Run("(function() { throw new RangeError(this.why); })"));
  script::ObjectRef receiver = const_cast<script::ObjectRef>(Run("({why: 'because'})"));
  // The message comes from this.why, so it also shows that the receiver reached the function as
  // `this`. As with scripts, a call that throws returns null and sets the exception.
  EXPECT_EQ(script::CallAsFunction(ctx(), thrower, receiver, 0, nullptr, &exception), nullptr);
  EXPECT_EQ(Text(exception), "RangeError: because");

  // Promise reactions have run once the outermost script is over.
  script::EvaluateScript(ctx(),
                         CefString("var settled = 'no'; Promise.resolve().then(() => "
                                   "{ settled = 'yes'; })"),
                         CefString(), 1, &exception);
  // Read by a second script: the reaction was queued by the first and has to have run in between,
  // or this would still be 'no'.
  EXPECT_EQ(Text(Run("settled")), "yes");
}

TEST_F(ScriptOperationsTest, JsonTextIsJsonStringifyOrNothing) {
  struct Case {
    const char* code;
    const char* json;  // null: no JSON text
    bool throws;
  };
  const Case cases[] = {
      {"({a: [1, 'two', null], b: true})", R"({"a":[1,"two",null],"b":true})", false},
      {"'text'", R"("text")", false},
      {"undefined", nullptr, false},
      {"(function() {})", nullptr, false},
      {"var loop = {}; loop.self = loop; loop", nullptr, true},
      {"({toJSON() { throw new Error('no'); }})", nullptr, true},
  };
  for (const Case& c : cases) {
    script::ValueRef exception = nullptr;
    std::optional<std::string> json = script::JsonText(ctx(), Run(c.code), &exception);
    // A null `json` and an empty result both become "(none)", so one comparison serves all cases
    // and a failure prints as text.
    EXPECT_EQ(json.value_or("(none)"), c.json ? c.json : "(none)") << c.code;
    // No text does not mean failure: undefined and functions have none and throw nothing, whereas
    // a cycle or a throwing toJSON gives none and sets the exception.
    EXPECT_EQ(exception != nullptr, c.throws) << c.code;
  }
}

TEST_F(ScriptOperationsTest, ValuesTellTheirType) {
  struct Case {
    const char* code;
    script::ValueType type;
    bool truthy, isDate, isArray;
  };
  using script::ValueType;
  const Case cases[] = {
      {"undefined", ValueType::kUndefined, false, false, false},
      {"null", ValueType::kNull, false, false, false},
      {"false", ValueType::kBoolean, false, false, false},
      {"0", ValueType::kNumber, false, false, false},
      {"''", ValueType::kString, false, false, false},
      {"'0'", ValueType::kString, true, false, false},
      {"new Date(0)", ValueType::kOther, true, true, false},
      {"[]", ValueType::kOther, true, false, true},
      {"({length: 0})", ValueType::kOther, true, false, false},
      {"Symbol('s')", ValueType::kOther, true, false, false},
      {"10n", ValueType::kOther, true, false, false},
  };
  for (const Case& c : cases) {
    script::ValueRef value = Run(c.code);
    // Everything beyond the five primitive types listed is kOther: objects, but also symbols and
    // big integers. The type alone therefore does not say that a value is an object.
    EXPECT_EQ(script::TypeOf(ctx(), value), c.type) << c.code;
    // Follows the rules of script, where text is true unless it is empty: '0' is true although the
    // number 0 is false.
    EXPECT_EQ(script::ToBoolean(ctx(), value), c.truthy) << c.code;
    EXPECT_EQ(script::IsDate(ctx(), value), c.isDate) << c.code;
    // Asks what the object is, not what it looks like, so {length: 0} is no array.
    EXPECT_EQ(script::IsArray(ctx(), value), c.isArray) << c.code;
  }
}

TEST_F(ScriptOperationsTest, PropertiesByKeyAndIndexAndWhatTheyThrow) {
  // `fixed` comes from a descriptor that sets only a value. The flags left out are false, so it
  // can be neither deleted nor changed, which the failed deletion below relies on.
  script::ObjectRef object = const_cast<script::ObjectRef>(
      Run("var o = Object.create({inherited: 1}, {fixed: {value: 2}});"
          "o.own = 'x'; o[3] = 'three';"
          "Object.defineProperty(o, 'bad', {get() { throw new Error('get'); }}); o"));
  script::ValueRef exception = nullptr;
  // The operations by key take a script value as the name, so native text has to be made into one
  // first.
  auto key = [&](const char* name) { return script::MakeString(ctx(), std::string_view(name)); };
  // Inherited properties count, as they do for the `in` operator of script.
  EXPECT_TRUE(script::HasPropertyForKey(ctx(), object, key("inherited"), &exception));
  EXPECT_FALSE(script::HasPropertyForKey(ctx(), object, key("none"), &exception));
  EXPECT_EQ(Text(script::GetPropertyForKey(ctx(), object, key("own"), &exception)), "x");
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(script::GetPropertyForKey(ctx(), object, key("bad"), &exception), nullptr);
  EXPECT_EQ(Text(exception), "Error: get");

  // Cleared by hand, so that the null check further down speaks for the calls from here on and not
  // for the getter above.
  exception = nullptr;
  EXPECT_TRUE(script::HasPropertyAtIndex(ctx(), object, 3, &exception));
  EXPECT_EQ(Text(script::GetPropertyAtIndex(ctx(), object, 3, &exception)), "three");
  script::SetPropertyAtIndex(ctx(), object, 4, script::Number(ctx(), 4), &exception);
  EXPECT_TRUE(script::DeletePropertyAtIndex(ctx(), object, 3, &exception));
  EXPECT_FALSE(script::HasPropertyAtIndex(ctx(), object, 3, &exception));
  EXPECT_TRUE(script::DeletePropertyForKey(ctx(), object, key("own"), &exception));
  // A property that cannot go stays, and says so.
  EXPECT_FALSE(script::DeletePropertyForKey(ctx(), object, key("fixed"), &exception));
  EXPECT_EQ(exception, nullptr);
  // join writes undefined as empty text. `own` and index 3 are gone, index 4 holds the 4 set
  // natively and `fixed` still has its 2, which gives ",,4,2".
  EXPECT_EQ(Text(Run("[o.own, o[3], o[4], o.fixed].join()")), ",,4,2");

  script::ObjectRef frozen =
      const_cast<script::ObjectRef>(Run("'use strict'; Object.freeze({a: 1})"));
  // Writes to a frozen array and then to a frozen object. What they leave in `exception` is not
  // checked; what counts is that `a` is still 1 afterwards.
  script::SetPropertyAtIndex(ctx(), const_cast<script::ObjectRef>(Run("Object.freeze([])")), 0,
                             script::Number(ctx(), 1), &exception);
  script::SetProperty(ctx(), frozen, "a", script::Number(ctx(), 2), script::kAttributeNone,
                      &exception);
  EXPECT_TRUE(script::HasProperty(ctx(), frozen, "a"));
  EXPECT_FALSE(script::HasProperty(ctx(), frozen, "b"));
  EXPECT_EQ(script::NumberProperty(ctx(), frozen, "a", 0), 1);
}

TEST_F(ScriptOperationsTest, PrototypesAreReadAndReplaced) {
  script::ObjectRef object = script::MakeObject(ctx());
  script::ValueRef prototype = Run("({greet() { return 'hi'; }})");
  // Comparing the handles is enough, because an object has one handle however it is reached.
  EXPECT_EQ(script::PrototypeOf(ctx(), object), Run("Object.prototype"));
  script::SetPrototype(ctx(), object, prototype);
  EXPECT_EQ(script::PrototypeOf(ctx(), object), prototype);
  script::SetProperty(ctx(), engine_.global(), "made", object);
  // The object has no property of its own, so `greet` can be found only on the new prototype.
  EXPECT_EQ(Text(Run("made.greet()")), "hi");
}

// Hooks that answer for "answer", refuse "locked" by throwing, and keep what else is assigned.
script::ValueRef HookCall(script::ContextRef ctx, script::ObjectRef function,
                          script::ObjectRef thisObject, std::size_t argumentCount,
                          const script::ValueRef arguments[], script::ValueRef* exception) {
  // Reading arguments[0] needs at least one argument, so the count is checked first.
  if (argumentCount == 0) {
    *exception = script::MakeError(ctx, "TypeError", "needs one");
    return nullptr;
  }
  // The extra 1 shows that the hook gets the function object with its data: twice(4) is 4 * 2 + 1
  // = 9, and would be 8 if the data were missing.
  return script::Number(ctx, script::ToNumber(ctx, arguments[0]) * 2 +
                                 (script::DataOf(function) == nullptr ? 0 : 1));
}

// Null has two meanings here. With the exception set it is a throw; without, it says that the hook
// has no answer, and the lookup goes on to the ordinary properties. So `other` reads as the value
// kept there and `none` as undefined.
script::ValueRef HookGet(script::ContextRef ctx, script::ObjectRef object, script::StringRef name,
                         script::ValueRef* exception) {
  const std::string text = script::ToUtf8(name);
  if (text == "answer") return script::Number(ctx, 42);
  if (text == "locked") *exception = script::MakeError(ctx, "Error", "locked");
  return nullptr;
}

// True ends the assignment here, and false leaves it to be stored as an ordinary property. That is
// why `answer` still reads 42 after script assigns 1 to it, while `other` keeps its new value. For
// `locked` the exception is set as well, so script sees a throw.
bool HookSet(script::ContextRef ctx, script::ObjectRef object, script::StringRef name,
             script::ValueRef value, script::ValueRef* exception) {
  const std::string text = script::ToUtf8(name);
  if (text == "locked") *exception = script::MakeError(ctx, "Error", "locked");
  return text == "answer" || text == "locked";
}

TEST_F(ScriptOperationsTest, HookedObjectsAnswerCallsAndTheirPropertiesFirst) {
  // One class only answers calls and the other only property access; the hooks not named are left
  // as ClassHooks has them.
  script::ClassHooks callable;
  callable.callAsFunction = HookCall;
  script::ClassRef functionClass = script::MakeHookedClass("Function", callable);
  script::ClassHooks accessor;
  accessor.getProperty = HookGet;
  accessor.setProperty = HookSet;
  script::ClassRef accessorClass = script::MakeHookedClass("Object", accessor);
  // Both objects share this address. HookCall only asks whether there is data, so the number plays
  // no part.
  int data = 0;
  script::SetProperty(ctx(), engine_.global(), "twice",
                      script::MakeObject(ctx(), functionClass, &data));
  script::SetProperty(ctx(), engine_.global(), "hooked",
                      script::MakeObject(ctx(), accessorClass, &data));

  // The call hook is enough for typeof to say "function", although no script function is behind
  // the object.
  EXPECT_EQ(Text(Run("[typeof twice, twice(4)].join()")), "function,9");
  EXPECT_EQ(Text(Run("try { twice(); } catch (e) { String(e) }")), "TypeError: needs one");
  // `none` is undefined and joins as empty text, hence the comma at the end of the expected
  // "42,kept,".
  EXPECT_EQ(Text(Run("hooked.answer = 1; hooked.other = 'kept';"
                     "[hooked.answer, hooked.other, hooked.none].join()")),
            "42,kept,");
  EXPECT_EQ(Text(Run("try { hooked.locked; } catch (e) { String(e) }")), "Error: locked");
  EXPECT_EQ(Text(Run("try { hooked.locked = 1; 'assigned' } catch (e) { String(e) }")),
            "Error: locked");
  // Script handed the object back, and its data is still there after all the hooked reads and
  // writes.
  EXPECT_EQ(script::DataOf(const_cast<script::ObjectRef>(Run("hooked"))), &data);
  script::ReleaseClass(functionClass);
  script::ReleaseClass(accessorClass);
}

// The lambda captures nothing, so it converts to the plain function pointer the table needs.
const script::ClassFunction kGlobalFunctions[] = {
    {"shout",
     [](script::ContextRef ctx, script::ObjectRef, script::ObjectRef, std::size_t,
        const script::ValueRef[], script::ValueRef*) -> script::ValueRef {
       return script::MakeString(ctx, std::string_view("HEY"));
     },
     script::kAttributeNone},
    {nullptr, nullptr, 0}};

TEST_F(ScriptOperationsTest, AGlobalContextOfAClassHasItsMembersAndLastsWhileRetained) {
  script::ClassRef globalClass = script::MakeClass("Window", kGlobalFunctions, nullptr);
  // A second context in the engine's group, beside the engine's own. Its values are evaluated and
  // read with this handle, not with ctx().
  script::GlobalContextRef made = script::MakeGlobalContext(engine_.group(), globalClass);
  script::ValueRef exception = nullptr;
  // The functions of the class are members of the global object itself, so script can call them
  // bare or through `this`, and the class name shows in String(this).
  script::ValueRef shouted =
      script::EvaluateScript(made, CefString("[shout(), this.shout(), String(this)].join()"),
                             CefString(), 1, &exception);
  EXPECT_EQ(exception, nullptr);
  EXPECT_EQ(script::ValueToUtf8(made, shouted), "HEY,HEY,[object Window]");

  // Gives back the same handle and adds a reference, so each of the two now needs its own release.
  script::GlobalContextRef retained = script::RetainGlobalContext(made);
  EXPECT_EQ(retained, made);
  // Gives up the reference from MakeGlobalContext. The context lives on through the retained one,
  // which the script run next depends on.
  script::ReleaseGlobalContext(made);
  EXPECT_EQ(script::ValueToUtf8(retained,
                                script::EvaluateScript(retained, CefString("typeof shout"),
                                                       CefString(), 1, &exception)),
            "function");
  // The last reference goes here, so neither name for the context may be used after this. The
  // class is released after the context that was made with it.
  script::ReleaseGlobalContext(retained);
  script::ReleaseClass(globalClass);
}

}  // namespace
}  // namespace script_test
