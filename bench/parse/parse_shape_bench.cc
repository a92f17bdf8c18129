// Documents of one size and different shapes parsed side by side: flat paragraphs, tags never
// closed, nesting as deep as the document allows, lists never closed. The goal: each parses
// within 8x of the flat document's time at 1 MiB, and twice the size costs at most 2.4 times
// the time.
#include <benchmark/benchmark.h>

#include <string>

#include "document_shapes.h"
#include "standin/headless/dom.h"

namespace {

void Parse(benchmark::State& state, const test_support::DocumentShape& shape) {
  const std::string html =
      test_support::FillDocument(static_cast<std::size_t>(state.range(0)), shape.open, shape.close);
  for (auto _ : state) headless::dom::Document::Parse(html).reset();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

void flat(benchmark::State& state) { Parse(state, test_support::kDocumentShapes[0]); }
void unclosed(benchmark::State& state) { Parse(state, test_support::kDocumentShapes[1]); }
void nested(benchmark::State& state) { Parse(state, test_support::kDocumentShapes[2]); }
void unclosedLists(benchmark::State& state) { Parse(state, test_support::kDocumentShapes[3]); }

constexpr std::int64_t kHalf = 512 << 10;
constexpr std::int64_t kWhole = 1 << 20;

BENCHMARK(flat)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosed)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(nested)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedLists)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
