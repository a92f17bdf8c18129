// Documents of one size and different shapes parsed side by side: flat paragraphs, tags never
// closed, nesting as deep as the document allows, lists never closed. The goal: each parses
// within 3x of the flat document's time at 1 MiB, and twice the size costs about twice the time.
#include <benchmark/benchmark.h>

#include <string>

#include "standin/headless/dom.h"

namespace {

// A document of about `bytes` bytes: `open` repeated, then `close` as often. Without `close`
// it ends as a page cut off does, with every element still open.
std::string Fill(std::size_t bytes, const std::string& open, const std::string& close = "") {
  std::string html = "<!DOCTYPE html><html><head><title>shape</title></head><body>";
  const std::size_t count = bytes / (open.size() + close.size());
  html.reserve(bytes + 200);
  for (std::size_t i = 0; i < count; ++i) html += open;
  for (std::size_t i = 0; i < count; ++i) html += close;
  return close.empty() ? html : html + "</body></html>";
}

void Parse(benchmark::State& state, const std::string& open, const std::string& close) {
  const std::string html = Fill(static_cast<std::size_t>(state.range(0)), open, close);
  for (auto _ : state) headless::dom::Document::Parse(html).reset();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

void flat(benchmark::State& state) {
  Parse(state, "<p>A paragraph of ordinary text, with a <b>bold</b> word in it.</p>\n", "");
}
void unclosed(benchmark::State& state) { Parse(state, "<div>", ""); }
void nested(benchmark::State& state) { Parse(state, "<div>", "</div>"); }
void unclosedLists(benchmark::State& state) { Parse(state, "<ul><li>", ""); }

constexpr std::int64_t kHalf = 512 << 10;
constexpr std::int64_t kWhole = 1 << 20;

BENCHMARK(flat)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosed)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(nested)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(unclosedLists)->Arg(kHalf)->Arg(kWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
