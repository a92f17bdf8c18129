// A renderer's start, as the browser process sees it: from spawning the renderer to the first
// page's "DOMContentLoaded", and the memory of all the renderer's processes once the page has
// loaded (one for tessaly-child; the UI, web and network processes for WebKit).
//
//   startup_renderer_timer [--figures FILE] RUNS ENGINE=PATH...
//
// ENGINE=PATH as bench/engine_under_test.h reads them. Each run starts a fresh renderer, loads
// one page and quits it; the engines and pages take turns, run after run, so that a change in
// the machine's load touches them alike. "DOMContentLoaded" is the arrival of the console line
// the page writes from its listener.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "browser_process/child_process.h"
#include "engine/cef_values.h"
#include "engine_under_test.h"
#include "figures.h"
#include "process_tree.h"
#include "standin/wire/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// This one value sets the deadline, counted from the spawn, for everything up to the idle report,
// and is also handed in full to each single receive. Wait and AwaitGone get it afresh, so quitting
// does not draw on the run's deadline.
constexpr int kTimeoutMs = 10'000;
constexpr int kBrowser = 1;
// Page writes this text to the console and RunOnce compares the console line with it for equality,
// so both have to use the same constant.
constexpr char kMarker[] = "dom-content-loaded";

// The listener is registered by an inline script while the document is still being parsed, hence
// before "DOMContentLoaded" can fire. That event does not wait for the iframes, but the page's
// load event does, so more frames weigh on the two times differently. With 0 frames the loop adds
// nothing; with 2 it adds "frame 0" and "frame 1".
std::string Page(int frames) {
  std::string html = "<html><head><title>start</title></head><body><p>hello</p>";
  for (int i = 0; i < frames; ++i) {
    html += "<iframe srcdoc=\"<p>frame " + std::to_string(i) + "</p>\"></iframe>";
  }
  html += std::string(
              "<script>document.addEventListener('DOMContentLoaded', function () {"
              " console.log('") +
          kMarker + "'); });</script></body></html>";
  return html;
}

// The three times share one starting point, the moment before the spawn, so they are cumulative:
// ready at 5 and load at 20 means 15 ms between them.
struct Run {
  double readyMs;
  double domContentLoadedMs;
  double loadMs;
  bench::TreeMemory memory;
};

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

CefRefPtr<CefListValue> List() { return CefListValue::Create(); }

// Frames of other kinds that arrive meanwhile are dropped, so this suits only steps where nothing
// else matters. An empty receive ends the wait if the channel has closed; otherwise it tries again
// until the deadline.
std::optional<wire::Frame> AwaitFrame(browser_process::ChildProcess& child, wire::FrameKind kind,
                                      Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    std::optional<wire::Frame> frame = child.Receive(kTimeoutMs);
    if (!frame) {
      if (child.ChannelClosed()) return std::nullopt;
      continue;
    }
    if (frame->kind == kind) return frame;
  }
  return std::nullopt;
}

// Returns nothing on failure, with the reason in `error`. The steps depend on their order: ready,
// open and load, idle, memory, quit.
std::optional<Run> RunOnce(const bench::EngineUnderTest& engine, const std::string& html,
                           std::string* error) {
  // Taken before Spawn, so that creating the process counts in all three times.
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(kTimeoutMs);
  std::unique_ptr<browser_process::ChildProcess> child =
      browser_process::ChildProcess::Spawn(engine.ChildOptions(), error);
  if (!child) return std::nullopt;
  // Zeroed, because a loadMs still at 0 after the loop below is how a missing load is recognised.
  Run run{};
  if (!AwaitFrame(*child, wire::FrameKind::kReady, deadline)) {
    *error = "the renderer never became ready";
    return std::nullopt;
  }
  run.readyMs = MillisSince(start);

  CefRefPtr<CefListValue> open = List();
  open->SetInt(0, kBrowser);
  CefRefPtr<CefListValue> load = List();
  load->SetInt(0, kBrowser);
  load->SetString(1, "http://bench.test/start.html");
  load->SetString(2, html);
  // The browser is opened before the load that refers to it by the same id.
  child->Send(wire::FrameKind::kOpenBrowser, open);
  child->Send(wire::FrameKind::kLoad, load);

  bool sawMarker = false;
  // AwaitFrame would not do here: waiting for the load, it would drop the console line that
  // arrives on the way.
  while (Clock::now() < deadline) {
    std::optional<wire::Frame> frame = child->Receive(kTimeoutMs);
    if (!frame) {
      if (child->ChannelClosed()) break;
      continue;
    }
    // Only the first matching line sets the time; a repeat would otherwise overwrite it with a
    // later one.
    if (frame->kind == wire::FrameKind::kConsole && !sawMarker &&
        frame->args->GetString(3).ToString() == kMarker) {
      run.domContentLoadedMs = MillisSince(start);
      sawMarker = true;
    }
    // A kLoaded frame whose flag is false is passed over and the loop keeps waiting. An accepted
    // one ends the loop even if the marker has not come, and the check below then rejects the run.
    if (frame->kind == wire::FrameKind::kLoaded && frame->args->GetBool(3)) {
      run.loadMs = MillisSince(start);
      break;
    }
  }
  if (!sawMarker || run.loadMs == 0) {
    *error = "the page did not load";
    return std::nullopt;
  }

  // Memory is read after the renderer has answered this request, so the figure is taken at the
  // same point in each run.
  CefRefPtr<CefListValue> idle = List();
  idle->SetInt(0, 1);
  child->Send(wire::FrameKind::kIdle, idle);
  if (!AwaitFrame(*child, wire::FrameKind::kIdleDone, deadline)) {
    *error = "the renderer never became idle";
    return std::nullopt;
  }
  // Has to come before kQuit, while the processes still exist to be measured.
  run.memory = bench::MemoryOfTree(child->pid());
  // The next run starts only once every process of this one has gone, so that none of them
  // competes with it or counts in its memory.
  const std::vector<pid_t> processes = bench::ProcessTree(child->pid());
  child->Send(wire::FrameKind::kQuit, List());
  child->Wait(kTimeoutMs);
  // Checks the whole list taken before the quit, as processes further down the tree may outlive
  // the child itself.
  if (!bench::AwaitGone(processes, kTimeoutMs)) {
    *error = "some of the renderer's processes did not end after it quit";
    return std::nullopt;
  }
  return run;
}

// Results of one engine on one page. The vectors grow together, one entry per successful run, so
// their common length plus `failures` is the number of runs tried.
struct Series {
  std::vector<double> ready, domContentLoaded, loaded, rss, pss, processes;
  int failures = 0;
};

}  // namespace

// Exits with 2 for unusable arguments, 1 if a run failed or the figures could not be written, and
// 0 otherwise.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool figuresMissing = false;
  const std::string figuresPath = bench::TakeFiguresPath(arguments, &figuresMissing);
  // Text that is not a number becomes 0 here and is refused by the check below, as is a negative
  // count.
  const int runs = arguments.empty() ? 0 : std::atoi(arguments.front().c_str());
  if (figuresMissing || runs <= 0 || arguments.size() < 2) {
    std::fprintf(stderr, "usage: %s [--figures FILE] RUNS ENGINE=PATH...\n", argv[0]);
    return 2;
  }
  std::string error;
  const std::optional<bench::Engines> engines = bench::Engines::FromArguments(
      std::vector<std::string>(arguments.begin() + 1, arguments.end()), &error);
  if (!engines) {
    std::fprintf(stderr, "startup_renderer_timer: %s\n", error.c_str());
    return 2;
  }
  // `name` labels the table and the error messages; `key` goes into the figure names, so changing
  // it renames the figures.
  const struct {
    const char* name;
    const char* key;
    int frames;
  } pages[] = {{"one small page", "small", 0}, {"page with 100 frames", "frames100", 100}};
  constexpr std::size_t kPages = sizeof pages / sizeof pages[0];

  // Indexed by engine, then page, in the same order as engines->all() and `pages`.
  std::vector<std::array<Series, kPages>> series(engines->all().size());
  // With engines A and B, one pass runs small on A, small on B, frames100 on A, then frames100 on
  // B.
  for (int i = 0; i < runs; ++i) {
    for (std::size_t p = 0; p < kPages; ++p) {
      const std::string html = Page(pages[p].frames);
      for (std::size_t e = 0; e < engines->all().size(); ++e) {
        const bench::EngineUnderTest& engine = engines->all()[e];
        Series& measured = series[e][p];
        std::optional<Run> run = RunOnce(engine, html, &error);
        // A failed run is reported and counted but adds no times, so it cannot distort the
        // medians, and the remaining runs still take place.
        if (!run) {
          std::fprintf(stderr, "%s, %s: %s\n", engine.name.c_str(), pages[p].name, error.c_str());
          ++measured.failures;
          continue;
        }
        measured.ready.push_back(run->readyMs);
        measured.domContentLoaded.push_back(run->domContentLoadedMs);
        measured.loaded.push_back(run->loadMs);
        measured.rss.push_back(run->memory.rssMiB);
        measured.pss.push_back(run->memory.pssMiB);
        measured.processes.push_back(run->memory.processes);
      }
    }
  }

  bench::Figures out;
  std::printf("%-9s %-22s %5s %10s %10s %10s %9s %9s %6s\n", "engine", "page", "runs", "ready ms",
              "DCL ms", "load ms", "RSS MiB", "PSS MiB", "procs");
  int failures = 0;
  for (std::size_t e = 0; e < engines->all().size(); ++e) {
    const std::string& engine = engines->all()[e].name;
    for (std::size_t p = 0; p < kPages; ++p) {
      const Series& measured = series[e][p];
      failures += measured.failures;
      // For an engine named "headless" and the small page this gives "small.headless", and so the
      // figure "ready.small.headless.ms".
      const std::string key = std::string(pages[p].key) + "." + engine;
      out.Add("ready." + key + ".ms", bench::Median(measured.ready));
      out.Add("dcl." + key + ".ms", bench::Median(measured.domContentLoaded));
      out.Add("load." + key + ".ms", bench::Median(measured.loaded));
      out.Add("rss." + key + ".mib", bench::Median(measured.rss));
      out.Add("pss." + key + ".mib", bench::Median(measured.pss));
      out.Add("processes." + key, bench::Median(measured.processes));
      // The "runs" column shows successful runs: 10 asked for with 2 failures prints 8.
      std::printf("%-9s %-22s %5zu %10.2f %10.2f %10.2f %9.1f %9.1f %6.0f\n", engine.c_str(),
                  pages[p].name, measured.ready.size(), bench::Median(measured.ready),
                  bench::Median(measured.domContentLoaded), bench::Median(measured.loaded),
                  bench::Median(measured.rss), bench::Median(measured.pss),
                  bench::Median(measured.processes));
    }
  }
  std::printf(
      "medians; times from spawn; memory of all the renderer's processes after the load; goal: DCL "
      "of the small page within 25 ms\n");
  if (!figuresPath.empty() && !out.Write(figuresPath)) {
    std::fprintf(stderr, "cannot write %s\n", figuresPath.c_str());
    return 1;
  }
  // Failures are reported last, so the table and the figures file are produced even when some runs
  // failed.
  return failures ? 1 : 0;
}
