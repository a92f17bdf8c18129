// ResponseToValue for each kind of response, next to nlohmann's parse of the same text alone
// and to handing the text to script as a string.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/cef_app.h"
#include "response_texts.h"
#include "router/response_to_value.h"
#include "standin/headless/in_process.h"

namespace {

class EmptyApp final : public CefRefCounted<CefApp> {};

void ResponseToValueBench(benchmark::State& state, const ResponseText* response) {
  const CefString text(response->text);
  for (auto _ : state) benchmark::DoNotOptimize(ResponseToValue(text));
}

void ParseBench(benchmark::State& state, const ResponseText* response) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(nlohmann::json::parse(response->text, nullptr, false));
  }
}

void CreateStringBench(benchmark::State& state, const ResponseText* response) {
  const CefString text(response->text);
  for (auto _ : state) benchmark::DoNotOptimize(CefV8Value::CreateString(text));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Values are made in a page's context, as during a delivery.
  headless::InProcessRenderer renderer(new EmptyApp);
  renderer.Load(1, "http://bench.test/", "<p>bench</p>");
  CefRefPtr<CefV8Context> context = renderer.GetBrowser(1)->GetMainFrame()->GetV8Context();
  context->Enter();

  for (const ResponseText& response : ResponseTexts()) {
    const std::string kind = response.kind;
    benchmark::RegisterBenchmark(("ResponseToValue/" + kind).c_str(), ResponseToValueBench,
                                 &response);
    benchmark::RegisterBenchmark(("nlohmannParse/" + kind).c_str(), ParseBench, &response);
    benchmark::RegisterBenchmark(("CreateString/" + kind).c_str(), CreateStringBench, &response);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  context->Exit();
  return 0;
}
