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
#include "query_frame.h"
#include "standin/core/utf.h"
#include "standin/wire/protocol.h"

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

// The two conversions of each direction: the standard UTF-8 one, "before", and the one that
// keeps unpaired surrogates, "after".
using Encoder = void (*)(std::u16string_view, std::string&);
using Decoder = bool (*)(std::string_view, std::u16string&);

bool DecodeStandard(std::string_view bytes, std::u16string& out) {
  engine::AppendUtf16(bytes, out);
  return true;
}

bool DecodeKeepingSurrogates(std::string_view bytes, std::u16string& out) {
  std::size_t splitPairAt;
  return engine::AppendUtf16KeepingSurrogates(bytes, out, splitPairAt);
}

std::string Encoded(Encoder encode, const std::u16string& text) {
  std::string bytes;
  encode(text, bytes);
  return bytes;
}

void Encode(benchmark::State& state, Encoder encode, const std::u16string& text) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    encode(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}

void Decode(benchmark::State& state, Decoder decode, const std::string& bytes) {
  for (auto _ : state) {
    std::u16string text;
    if (!decode(bytes, text)) {
      state.SkipWithError("the text did not decode");
      break;
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The query message of a DOM-ready report holding `html`.
wire::Frame DomReadyFrame(const std::u16string& html) {
  return QueryFrame(u"{\"v\":\"1.0\",\"method\":\"external._OnDOMContentLoaded\",\"params\":[\"" +
                    html + u"\",\"http://bench.test/\"]}");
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
  const std::string after = Encoded(engine::AppendUtf8KeepingSurrogates, text.units);
  std::u16string back;
  if (!DecodeKeepingSurrogates(after, back) || back != text.units) return false;
  const bool lone = text.units.find(u'\xD800') != std::u16string::npos;
  return lone || Encoded(engine::AppendUtf8, text.units) == after;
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
    before.push_back(Encoded(engine::AppendUtf8, text.units));
    after.push_back(Encoded(engine::AppendUtf8KeepingSurrogates, text.units));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string name = texts[i].name;
    benchmark::RegisterBenchmark(("encode before/" + name).c_str(), Encode, engine::AppendUtf8,
                                 texts[i].units);
    benchmark::RegisterBenchmark(("encode after/" + name).c_str(), Encode,
                                 engine::AppendUtf8KeepingSurrogates, texts[i].units);
    benchmark::RegisterBenchmark(("decode before/" + name).c_str(), Decode, DecodeStandard,
                                 before[i]);
    benchmark::RegisterBenchmark(("decode after/" + name).c_str(), Decode, DecodeKeepingSurrogates,
                                 after[i]);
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
