// The two script engines the headless engine can run on, side by side on the work a renderer
// gives them: a context per document, short scripts, native calls (every binding is one), a
// large library's text, and page work that builds and serialises objects. Each engine is used
// through its own C interface, as the script layer uses it, with one group (runtime) per process
// as the renderer keeps.
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>
#include <quickjs.h>

#include <cstdlib>
#include <string>

namespace {

const char kShortScript[] = "var total = 0; for (var i = 0; i < 100; ++i) total += i; total";
const char kNativeCalls[] = "var sum = 0; for (let i = 0; i < 10000; ++i) sum += next(i); sum";
// In a function of its own: a global `let` could not be declared again by the next run.
const char kPageWork[] =
    "(() => { let items = []; for (let i = 0; i < 5000; ++i) items.push({id: i, text: 'item ' + i});"
    "return JSON.stringify(items.filter((item) => item.id % 2).map((item) => item.text)).length;"
    "})()";

// About 256 KiB of functions, most never called, as a front-end library's text is.
std::string LibraryText() {
  std::string text;
  for (int i = 0; text.size() < (256u << 10); ++i) {
    const std::string n = std::to_string(i);
    text += "function helper" + n + "(a, b) { if (a > b) { return [a, b, '" + n +
            "'].join('-'); } const o = {key: a, value: b}; return Object.keys(o).length + " + n +
            "; }\n";
  }
  return text + "helper1(2, 1)";
}

class JscEngine {
 public:
  JscEngine() : group_(JSContextGroupCreate()), context_(NewContext()) {}
  ~JscEngine() {
    JSGlobalContextRelease(context_);
    JSContextGroupRelease(group_);
  }

  JSGlobalContextRef NewContext() { return JSGlobalContextCreateInGroup(group_, nullptr); }

  // Evaluates in `context` (the engine's own when none); aborts the run if the script throws,
  // so that no figure is of an error path.
  void Evaluate(const std::string& code, JSGlobalContextRef context = nullptr) {
    JSGlobalContextRef target = context ? context : context_;
    JSStringRef script = JSStringCreateWithUTF8CString(code.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(target, script, nullptr, nullptr, 1, &exception);
    JSStringRelease(script);
    if (exception || !result) std::abort();
    benchmark::DoNotOptimize(result);
  }

  void InstallNext() {
    JSStringRef name = JSStringCreateWithUTF8CString("next");
    JSObjectRef function = JSObjectMakeFunctionWithCallback(context_, name, Next);
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), name, function,
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
  }

 private:
  static JSValueRef Next(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                         const JSValueRef arguments[], JSValueRef* exception) {
    const double value = count ? JSValueToNumber(context, arguments[0], exception) : 0;
    return JSValueMakeNumber(context, value + 1);
  }

  JSContextGroupRef group_;
  JSGlobalContextRef context_;
};

class QuickJsEngine {
 public:
  QuickJsEngine() : runtime_(JS_NewRuntime()), context_(JS_NewContext(runtime_)) {}
  ~QuickJsEngine() {
    JS_FreeContext(context_);
    JS_FreeRuntime(runtime_);
  }

  JSContext* NewContext() { return JS_NewContext(runtime_); }

  void Evaluate(const std::string& code, JSContext* context = nullptr) {
    JSContext* target = context ? context : context_;
    JSValue result = JS_Eval(target, code.c_str(), code.size(), "bench.js", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(result)) std::abort();
    JS_FreeValue(target, result);
  }

  void InstallNext() {
    JSValue global = JS_GetGlobalObject(context_);
    JS_SetPropertyStr(context_, global, "next", JS_NewCFunction(context_, Next, "next", 1));
    JS_FreeValue(context_, global);
  }

 private:
  static JSValue Next(JSContext* context, JSValueConst, int count, JSValueConst* arguments) {
    double value = 0;
    if (count && JS_ToFloat64(context, &value, arguments[0]) < 0) return JS_EXCEPTION;
    return JS_NewFloat64(context, value + 1);
  }

  JSRuntime* runtime_;
  JSContext* context_;
};

template <class Engine>
void NewContext(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) {
    auto context = engine.NewContext();
    engine.Evaluate("1", context);
    if constexpr (std::is_same_v<Engine, JscEngine>) {
      JSGlobalContextRelease(context);
    } else {
      JS_FreeContext(context);
    }
  }
}

template <class Engine>
void ShortScript(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) engine.Evaluate(kShortScript);
}

template <class Engine>
void NativeCalls(benchmark::State& state) {
  Engine engine;
  engine.InstallNext();
  for (auto _ : state) engine.Evaluate(kNativeCalls);
}

template <class Engine>
void LibraryScript(benchmark::State& state) {
  Engine engine;
  const std::string text = LibraryText();
  for (auto _ : state) engine.Evaluate(text);
}

template <class Engine>
void PageWork(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) engine.Evaluate(kPageWork);
}

#define TESSALY_ENGINE_BENCHMARKS(Engine, name)                                                    \
  BENCHMARK(NewContext<Engine>)->Name(name "/a new context")->Unit(benchmark::kMicrosecond);       \
  BENCHMARK(ShortScript<Engine>)->Name(name "/a short script")->Unit(benchmark::kMicrosecond);     \
  BENCHMARK(NativeCalls<Engine>)->Name(name "/10000 native calls")->Unit(benchmark::kMicrosecond); \
  BENCHMARK(LibraryScript<Engine>)                                                                 \
      ->Name(name "/256 KiB of library text")                                                      \
      ->Unit(benchmark::kMicrosecond);                                                             \
  BENCHMARK(PageWork<Engine>)->Name(name "/page work")->Unit(benchmark::kMicrosecond)

TESSALY_ENGINE_BENCHMARKS(JscEngine, "JavaScriptCore");
TESSALY_ENGINE_BENCHMARKS(QuickJsEngine, "QuickJS");

}  // namespace

BENCHMARK_MAIN();
