// A renderer's start, as the browser process sees it: from spawning tessaly-child to the
// first page's "DOMContentLoaded", and the renderer's peak memory once the page has loaded.
//
//   startup_renderer_timer CHILD RUNS
//
// Each run starts a fresh renderer, loads one page and quits it. "DOMContentLoaded" is the
// arrival of the console line the page writes from its listener.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "browser_process/child_process.h"
#include "engine/cef_values.h"
#include "standin/wire/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 10'000;
constexpr int kBrowser = 1;
constexpr char kMarker[] = "dom-content-loaded";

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

struct Run {
  double readyMs;
  double domContentLoadedMs;
  double loadMs;
  double peakMiB;
};

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// VmHWM of a process, in MiB; 0 when it cannot be read.
double PeakMiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
  }
  return 0;
}

CefRefPtr<CefListValue> List() { return CefListValue::Create(); }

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

std::optional<Run> RunOnce(const std::string& childPath, const std::string& html,
                           std::string* error) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(kTimeoutMs);
  std::unique_ptr<browser_process::ChildProcess> child =
      browser_process::ChildProcess::Spawn({childPath, {}}, error);
  if (!child) return std::nullopt;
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
  child->Send(wire::FrameKind::kOpenBrowser, open);
  child->Send(wire::FrameKind::kLoad, load);

  bool sawMarker = false;
  while (Clock::now() < deadline) {
    std::optional<wire::Frame> frame = child->Receive(kTimeoutMs);
    if (!frame) {
      if (child->ChannelClosed()) break;
      continue;
    }
    if (frame->kind == wire::FrameKind::kConsole && !sawMarker &&
        frame->args->GetString(3).ToString() == kMarker) {
      run.domContentLoadedMs = MillisSince(start);
      sawMarker = true;
    }
    if (frame->kind == wire::FrameKind::kLoaded && frame->args->GetBool(3)) {
      run.loadMs = MillisSince(start);
      break;
    }
  }
  if (!sawMarker || run.loadMs == 0) {
    *error = "the page did not load";
    return std::nullopt;
  }

  CefRefPtr<CefListValue> idle = List();
  idle->SetInt(0, 1);
  child->Send(wire::FrameKind::kIdle, idle);
  if (!AwaitFrame(*child, wire::FrameKind::kIdleDone, deadline)) {
    *error = "the renderer never became idle";
    return std::nullopt;
  }
  run.peakMiB = PeakMiB(child->pid());
  child->Send(wire::FrameKind::kQuit, List());
  child->Wait(kTimeoutMs);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CHILD RUNS\n", argv[0]);
    return 2;
  }
  const std::string childPath = argv[1];
  const int runs = std::atoi(argv[2]);
  const struct {
    const char* name;
    int frames;
  } pages[] = {{"one small page", 0}, {"page with 100 frames", 100}};

  std::printf("%-22s %5s %12s %12s %12s %12s\n", "page", "runs", "ready ms", "DCL ms", "load ms",
              "VmHWM MiB");
  int failures = 0;
  for (const auto& page : pages) {
    const std::string html = Page(page.frames);
    std::vector<double> ready, domContentLoaded, loaded, peak;
    for (int i = 0; i < runs; ++i) {
      std::string error;
      std::optional<Run> run = RunOnce(childPath, html, &error);
      if (!run) {
        std::fprintf(stderr, "%s: %s\n", page.name, error.c_str());
        ++failures;
        continue;
      }
      ready.push_back(run->readyMs);
      domContentLoaded.push_back(run->domContentLoadedMs);
      loaded.push_back(run->loadMs);
      peak.push_back(run->peakMiB);
    }
    std::printf("%-22s %5zu %12.2f %12.2f %12.2f %12.1f\n", page.name, ready.size(), Median(ready),
                Median(domContentLoaded), Median(loaded), Median(peak));
  }
  std::printf("medians; times from spawn; goal: DCL of the small page within 25 ms\n");
  return failures ? 1 : 0;
}
