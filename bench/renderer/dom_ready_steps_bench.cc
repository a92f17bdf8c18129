// The steps of a DOM-ready report one by one, in this process on the headless engine's own
// functions: serialising the document, making the script string of it, the request's
// JSON.stringify, reading the request out of the script engine and the copy the query router
// takes. Each step runs on memory the previous rounds warmed, so this is the work a report
// does apart from the page faults of fresh memory that a real renderer adds (run.sh's domReady).
#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cef_string.h"
#include "standin/headless/dom.h"
#include "standin/headless/html_serializer.h"
#include "standin/script/js_string.h"
#include "standin/script/jsc_string.h"

namespace {

constexpr char kUrl[] = "http://bench.test/document.html";

// The same document as the domReady benchmark's: one paragraph of plain text.
std::string Document(std::size_t bytes) {
  const std::string head = "<html><head></head><body><p>";
  const std::string tail = "</p><script>console.log('dom-ready-bench')</script></body></html>";
  std::string filler;
  while (filler.size() + head.size() + tail.size() < bytes) filler += "lorem ipsum dolor sit amet ";
  filler.resize(bytes - head.size() - tail.size());
  return head + filler + tail;
}

class Steps {
 public:
  explicit Steps(std::size_t bytes)
      : document_(headless::dom::Document::Parse(Document(bytes))),
        ctx_(JSGlobalContextCreate(nullptr)) {
    script::JsString code(
        "(function (sourceCode, href) { return JSON.stringify({\"v\": \"1.0\", "
        "\"method\": \"external._OnDOMContentLoaded\", \"params\": [sourceCode, href]}); })");
    stringify_ =
        JSValueToObject(ctx_, JSEvaluateScript(ctx_, code.get(), nullptr, nullptr, 1, nullptr),
                        nullptr);
    JSValueProtect(ctx_, stringify_);
  }
  ~Steps() {
    for (JSValueRef value : kept_) JSValueUnprotect(ctx_, value);
    JSValueUnprotect(ctx_, stringify_);
    JSGlobalContextRelease(ctx_);
  }

  std::u16string OuterHtml() const {
    return headless::dom::OuterHtml(*document_->DocumentElement());
  }
  JSValueRef ScriptString(const std::u16string& html) const {
    return script::MakeString(ctx_, std::u16string_view(html));
  }
  JSValueRef Request(JSValueRef html) const {
    const JSValueRef arguments[] = {html, script::MakeString(ctx_, std::string_view(kUrl))};
    return JSObjectCallAsFunction(ctx_, stringify_, nullptr, 2, arguments, nullptr);
  }
  std::u16string ReadOut(JSValueRef request) const { return script::ValueToU16(ctx_, request); }
  // A value the rounds use, out of the collector's reach until the steps end.
  JSValueRef Keep(JSValueRef value) {
    JSValueProtect(ctx_, value);
    kept_.push_back(value);
    return value;
  }

 private:
  std::unique_ptr<headless::dom::Document> document_;
  JSGlobalContextRef ctx_;
  JSObjectRef stringify_;
  std::vector<JSValueRef> kept_;
};

void outerHtml(benchmark::State& state) {
  const Steps steps(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(steps.OuterHtml());
}

void scriptString(benchmark::State& state) {
  const Steps steps(static_cast<std::size_t>(state.range(0)));
  const std::u16string html = steps.OuterHtml();
  for (auto _ : state) benchmark::DoNotOptimize(steps.ScriptString(html));
}

void stringify(benchmark::State& state) {
  Steps steps(static_cast<std::size_t>(state.range(0)));
  const JSValueRef html = steps.Keep(steps.ScriptString(steps.OuterHtml()));
  for (auto _ : state) benchmark::DoNotOptimize(steps.Request(html));
}

void readOut(benchmark::State& state) {
  Steps steps(static_cast<std::size_t>(state.range(0)));
  const JSValueRef request =
      steps.Keep(steps.Request(steps.Keep(steps.ScriptString(steps.OuterHtml()))));
  for (auto _ : state) benchmark::DoNotOptimize(steps.ReadOut(request));
}

void copyRequest(benchmark::State& state) {
  const Steps steps(static_cast<std::size_t>(state.range(0)));
  const CefString request(steps.ReadOut(steps.Request(steps.ScriptString(steps.OuterHtml()))));
  for (auto _ : state) benchmark::DoNotOptimize(CefString(request));
}

}  // namespace

#define STEP(name) \
  BENCHMARK(name)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)
STEP(outerHtml);
STEP(scriptString);
STEP(stringify);
STEP(readOut);
STEP(copyRequest);

BENCHMARK_MAIN();
