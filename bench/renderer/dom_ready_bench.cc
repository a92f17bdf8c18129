// The cost of a document's DOM-ready report, next to the channel's cost for the same bytes.
//
//   renderer_dom_ready_bench [benchmark flags] [ENGINE=PATH...]
//
// ENGINE=PATH as bench/engine_under_test.h reads them; without any, the tessaly-child of this
// build. Each engine's runs are named domReady/ENGINE/SIZE; with
// --benchmark_enable_random_interleaving the engines' and the channel's repetitions take turns.
//
// domReady: a real renderer loads a document whose last inline script writes a console
// line; "DOMContentLoaded" fires right after it. Measured at the host, on one clock: from the
// arrival of that console line to the arrival of the DOM-ready query (serialising the
// document, building the request, the query message, encoding and sending).
// channel: the query message with a request of the same bytes, from the host's Send on one
// end of a socket pair to a whole decoded frame at the other end.
//
// Both take in the same frame on this side, so this side's heap must not tell them apart: the
// channel's loop gets back the blocks it just freed, while the host between two reports sends
// a document and frees more than glibc's default lets it keep, so every report would arrive in
// fresh pages, whose faults (a millisecond or more a MiB on the machines this ran on) would
// count as the renderer's time. This process keeps up to kKeptHeap of freed heap for both;
// the child is left as it is.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "browser_process/child_process.h"
#include "engine/cef_values.h"
#include "engine_under_test.h"
#include "query_frame.h"
#include "router/query_messages.h"
#include "standin/wire/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeptHeap = 16 << 20;
// Blocks from this size up are mapped on their own and go back when freed, which bounds what
// the heap keeps.
constexpr int kOwnMappingFrom = 4 << 20;

constexpr char kUrl[] = "http://bench.test/document.html";
constexpr char kMarker[] = "dom-ready-bench";

// A document of about `bytes` bytes, written the way the engine serialises it, so that the
// HTML in the report has the same size.
std::string Document(std::size_t bytes) {
  const std::string head = "<html><head></head><body><p>";
  const std::string tail =
      std::string("</p><script>console.log('") + kMarker + "')</script></body></html>";
  std::string filler;
  while (filler.size() + head.size() + tail.size() < bytes) filler += "lorem ipsum dolor sit amet ";
  filler.resize(bytes - head.size() - tail.size());
  return head + filler + tail;
}

// The request the DOM-ready script sends for `html` at kUrl, byte for byte.
std::string Request(const std::string& html) {
  return std::string(R"({"v":"1.0","method":"external._OnDOMContentLoaded","params":[")") + html +
         "\",\"" + kUrl + "\"]}";
}

constexpr int kQuitTimeoutMs = 5000;

class Renderer {
 public:
  explicit Renderer(const bench::EngineUnderTest& engine) : name_(engine.name) {
    std::string error;
    child_ = browser_process::ChildProcess::Spawn(engine.ChildOptions(), &error);
    if (!child_) return;
    while (std::optional<wire::Frame> frame = child_->Receive(10000)) {
      if (frame->kind == wire::FrameKind::kReady) return;
    }
    child_.reset();
  }

  // Asked to quit, a WebKit renderer takes its engine's processes with it.
  ~Renderer() {
    if (!child_) return;
    child_->Send(wire::FrameKind::kQuit, CefListValue::Create());
    child_->Wait(kQuitTimeoutMs);
  }

  const std::string& name() const { return name_; }
  bool ok() const { return child_ != nullptr; }

  // Loads the document; the time from the marker's arrival to the query's arrival, and the
  // request's size.
  std::optional<std::pair<Clock::duration, std::size_t>> DomReady(const std::string& html) {
    CefRefPtr<CefListValue> load = CefListValue::Create();
    load->SetInt(0, 1);
    load->SetString(1, kUrl);
    load->SetString(2, html);
    child_->Send(wire::FrameKind::kLoad, load);

    std::optional<Clock::time_point> marked;
    while (std::optional<wire::Frame> frame = child_->Receive(10000)) {
      const Clock::time_point now = Clock::now();
      if (frame->kind == wire::FrameKind::kConsole &&
          frame->args->GetString(3).ToString() == kMarker) {
        marked = now;
      } else if (frame->kind == wire::FrameKind::kRendererMessage &&
                 frame->args->GetString(1) == kDefaultQueryMessageName && marked) {
        const std::size_t size = frame->args->GetList(2)->GetString(5).ToString().size();
        Settle();
        return std::make_pair(now - *marked, size);
      }
    }
    return std::nullopt;
  }

 private:
  // Lets the load finish before the next one starts.
  void Settle() {
    CefRefPtr<CefListValue> idle = CefListValue::Create();
    idle->SetInt(0, ++request_);
    child_->Send(wire::FrameKind::kIdle, idle);
    while (std::optional<wire::Frame> frame = child_->Receive(10000)) {
      if (frame->kind == wire::FrameKind::kIdleDone && frame->args->GetInt(0) == request_) return;
    }
  }

  std::string name_;
  std::unique_ptr<browser_process::ChildProcess> child_;
  int request_ = 0;
};

void domReady(benchmark::State& state, Renderer* rendererOfEngine) {
  Renderer& renderer = *rendererOfEngine;
  if (!renderer.ok()) {
    state.SkipWithError(("the " + renderer.name() + " renderer did not start").c_str());
    return;
  }
  const std::string html = Document(static_cast<std::size_t>(state.range(0)));
  std::size_t requestBytes = 0;
  for (auto _ : state) {
    auto measured = renderer.DomReady(html);
    if (!measured) {
      state.SkipWithError("no DOM-ready query arrived");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(measured->first).count());
    requestBytes = measured->second;
  }
  state.counters["request_bytes"] = static_cast<double>(requestBytes);
  if (requestBytes != Request(html).size())
    state.SkipWithError("the request is not the expected one");
}

void channel(benchmark::State& state) {
  int fds[2];
  if (!wire::MakeSocketPair(fds)) {
    state.SkipWithError("no socket pair");
    return;
  }
  wire::Channel sender(fds[1]);
  wire::Channel receiver(fds[0]);
  const wire::Frame frame = QueryFrame(Request(Document(static_cast<std::size_t>(state.range(0)))));

  // A large frame does not fit the socket's buffer, so the other end must read while the
  // sender writes, as the host's receiving loop does.
  std::atomic<int> received{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      if (receiver.Receive(50)) received.fetch_add(1);
    }
  });
  for (auto _ : state) {
    const int before = received.load();
    const Clock::time_point start = Clock::now();
    sender.Send(frame);
    while (received.load() == before) {
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  stop = true;
  reader.join();
}

}  // namespace

BENCHMARK(channel)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptHeap);
  benchmark::Initialize(&argc, argv);
  // The benchmark library has taken its own flags; what is left names the engines.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) arguments.push_back(std::string("headless=") + TESSALY_CHILD_PATH);
  std::string error;
  const std::optional<bench::Engines> engines = bench::Engines::FromArguments(arguments, &error);
  if (!engines) {
    std::fprintf(stderr, "renderer_dom_ready_bench: %s\n", error.c_str());
    return 2;
  }
  std::vector<std::unique_ptr<Renderer>> renderers;
  for (const bench::EngineUnderTest& engine : engines->all()) {
    renderers.push_back(std::make_unique<Renderer>(engine));
    benchmark::RegisterBenchmark(("domReady/" + engine.name).c_str(), domReady,
                                 renderers.back().get())
        ->Arg(1 << 10)
        ->Arg(100 << 10)
        ->Arg(1 << 20)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
