// The wire codec's string path. For each kind of text, both directions of the conversion the
// codec uses (UTF-8 that keeps unpaired surrogates) next to the standard UTF-8 conversion of
// the engine's strings that it used before, each on the bytes that it gives itself; and the
// whole frame of a DOM-ready report holding a 1 MiB document, encoded and decoded.
//
// Encoding appends to one buffer that is cleared between runs, as frames are appended to the
// channel's buffer; decoding builds a new string each time, as the codec does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/cef_values.h"
#include "engine/utf.h"
#include "engine/wire/protocol.h"

namespace {

constexpr std::size_t kLargeUnits = 1 << 20;

// Markup and words, with `extra` put in after every `every` units of ASCII.
std::u16string Page(std::size_t units, const std::u16string& extra, std::size_t every) {
  const std::u16string words = u"<p class=\"note\">lorem ipsum dolor sit amet</p> ";
  std::u16string text;
  text.reserve(units + extra.size());
  std::size_t sinceExtra = 0;
  while (text.size() < units) {
    for (char16_t unit : words) {
      text.push_back(unit);
      if (!extra.empty() && ++sinceExtra == every) {
        text += extra;
        sinceExtra = 0;
      }
    }
  }
  text.resize(units);
  return text;
}

struct Text {
  const char* name;
  std::u16string units;
};

std::vector<Text> Texts() {
  return {
      {"ASCII, 40 units", Page(40, u"", 0)},
      {"ASCII, 1 Mi units", Page(kLargeUnits, u"", 0)},
      {"Latin, an accent per 20 units, 1 Mi", Page(kLargeUnits, u"\u00E9", 20)},
      {"CJK, 1 Mi units", Page(kLargeUnits, u"\u6F22\u5B57\u304B\u306A\u6F22\u5B57", 2)},
      {"emoji per 200 units, 1 Mi", Page(kLargeUnits, u"\U0001F600", 200)},
      {"lone surrogate per 1000 units, 1 Mi", Page(kLargeUnits, u"\xD800", 1000)},
  };
}

std::string Before(const std::u16string& text) {
  std::string bytes;
  engine::AppendUtf8(text, bytes);
  return bytes;
}

std::string After(const std::u16string& text) {
  std::string bytes;
  engine::AppendUtf8KeepingSurrogates(text, bytes);
  return bytes;
}

void EncodeBefore(benchmark::State& state, const std::u16string& text) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    engine::AppendUtf8(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}

void EncodeAfter(benchmark::State& state, const std::u16string& text) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    engine::AppendUtf8KeepingSurrogates(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}

void DecodeBefore(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    std::u16string text = engine::Utf16FromUtf8(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void DecodeAfter(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    std::u16string text;
    std::size_t splitPairAt;
    if (!engine::AppendUtf16KeepingSurrogates(bytes, text, splitPairAt)) {
      state.SkipWithError("the text did not decode");
      break;
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The query message of a DOM-ready report: frame id, main-frame flag, context and request ids,
// the request with the document, the persistent flag.
wire::Frame DomReadyFrame(const std::u16string& html) {
  CefRefPtr<CefListValue> query = CefListValue::Create();
  query->SetInt(0, 1);
  query->SetInt(1, 0);
  query->SetBool(2, true);
  query->SetInt(3, 1);
  query->SetInt(4, 1);
  query->SetString(5, u"{\"v\":\"1.0\",\"method\":\"external._OnDOMContentLoaded\",\"params\":[\"" +
                          html + u"\",\"http://bench.test/\"]}");
  query->SetBool(6, false);
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 1);
  args->SetString(1, "cefQueryMsg");
  args->SetList(2, query);
  return {wire::FrameKind::kRendererMessage, args};
}

void EncodeFrame(benchmark::State& state, const wire::Frame& frame) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (!wire::AppendFrame(frame, out)) {
      state.SkipWithError("the frame did not encode");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void DecodeFrame(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    wire::FrameDecoder decoder;
    decoder.Feed(bytes);
    std::optional<wire::Frame> frame = decoder.Next(nullptr);
    if (!frame) {
      state.SkipWithError("the frame did not decode");
      break;
    }
    benchmark::DoNotOptimize(frame->args.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Both conversions must give the same bytes for text without unpaired surrogates, and each
// must read its own bytes back, or the timings compare different work.
bool Comparable(const Text& text) {
  const std::string after = After(text.units);
  std::u16string back;
  std::size_t splitPairAt;
  if (!engine::AppendUtf16KeepingSurrogates(after, back, splitPairAt) || back != text.units) {
    return false;
  }
  const bool lone = text.units.find(u'\xD800') != std::u16string::npos;
  return lone || Before(text.units) == after;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Text> texts = Texts();
  static std::vector<std::string> before, after;
  for (const Text& text : texts) {
    if (!Comparable(text)) {
      std::fprintf(stderr, "wire_text_bench: the conversions disagree on \"%s\"\n", text.name);
      return 1;
    }
    before.push_back(Before(text.units));
    after.push_back(After(text.units));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string name = texts[i].name;
    benchmark::RegisterBenchmark(("encode before/" + name).c_str(), EncodeBefore, texts[i].units);
    benchmark::RegisterBenchmark(("encode after/" + name).c_str(), EncodeAfter, texts[i].units);
    benchmark::RegisterBenchmark(("decode before/" + name).c_str(), DecodeBefore, before[i]);
    benchmark::RegisterBenchmark(("decode after/" + name).c_str(), DecodeAfter, after[i]);
  }
  static const wire::Frame frame = DomReadyFrame(texts[1].units);
  static const std::string frameBytes = wire::EncodeFrame(frame);
  benchmark::RegisterBenchmark("frame encode/DOM-ready report, 1 MiB document", EncodeFrame, frame);
  benchmark::RegisterBenchmark("frame decode/DOM-ready report, 1 MiB document", DecodeFrame,
                               frameBytes);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
