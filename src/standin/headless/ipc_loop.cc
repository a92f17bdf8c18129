/*
 * Serves a renderer over a wire channel: core work alternates with incoming frames until a quit
 * frame arrives, the channel closes or waiting fails. ServeChannel sets up the outbox and the
 * core, announces readiness and runs the loop; each frame comes back to the loop as a call to one
 * of its handlers, which drives the core and replies through the outbox. Idle requests are the
 * exception: they are stored and answered once the core has nothing pending. The core is handed
 * the outbox, while the loop and the debug sink merely refer to it, so neither may be used after
 * the core is gone.
 */
#include "standin/headless/ipc_loop.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "standin/headless/channel_outbox.h"
#include "standin/headless/renderer_core.h"
#include "standin/wire/renderer_frame_handler.h"

namespace headless {

namespace {

// Maps "main" to 0 and accepts positive decimal ids otherwise. "0", "-3", "12x", an empty text and
// a number too large for 64 bits all give nullopt.
std::optional<std::int64_t> ParseFrameId(const std::string& text) {
  if (text == "main") return 0;
  std::int64_t id = 0;
  // from_chars stops at the first character that is not a digit without reporting an error, so
  // "12x" is caught by comparing `end`.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || id <= 0) {
    return std::nullopt;
  }
  return id;
}

class IpcLoop final : public wire::RendererFrameHandler {
 public:
  IpcLoop(RendererCore& core, wire::Channel& channel, ChannelOutbox& outbox)
      : core_(core), channel_(channel), outbox_(outbox) {}

  void Run() {
    while (!quit_) {
      {
        // What the turns before the next wait send goes out together.
        wire::Channel::SendBatch batch(channel_);
        // One batch of tasks at a time, so a page that keeps posting work (timers that re-arm,
        // navigations in a loop) cannot starve the channel.
        do {
          core_.RunOnce();
          // Stands between running tasks and taking in frames, so an idle request dispatched in
          // this turn is not answered until the core has had another turn.
          AnswerIdle();
        } while (DispatchReceived() && !quit_);
      }
      // The batch has ended by now, so replies are not held back during the wait. Unless quitting,
      // the loop above has also handled the frames already received before a closed channel ends
      // the run.
      if (channel_.Closed() || quit_) break;
      if (!WaitForChannelOrTasks(channel_, core_.tasks(), WaitTimeout())) break;
    }
  }

 private:
  // Frames already taken in, also those that Send read while it waited.
  bool DispatchReceived() {
    bool any = false;
    // Tested before each frame, so those queued behind a quit frame are not dispatched.
    while (!quit_) {
      std::optional<wire::Frame> frame = channel_.NextFrame();
      if (!frame) break;
      any = true;
      wire::DispatchRendererFrame(*frame, *this);
    }
    return any;
  }

  // None while no timer is set; a wait that long is woken by whatever sets one.
  std::optional<std::chrono::milliseconds> WaitTimeout() {
    // RunOnce does one batch and may leave ready tasks behind; the wait then only polls the
    // channel.
    if (core_.HasReadyWork()) return std::chrono::milliseconds(0);
    std::optional<TaskQueue::Clock::time_point> due = core_.tasks().NextDue();
    if (!due) return std::nullopt;
    // Rounded up, since a timer due in 0.4 ms would otherwise give a wait of 0 and keep the loop
    // spinning until it is due.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - TaskQueue::Clock::now());
    // An overdue timer gives a negative count, which becomes 0. A wait cut to INT_MAX merely ends
    // early and is worked out again.
    return std::chrono::milliseconds(std::clamp<long long>(wait.count(), 0, INT_MAX));
  }

  void AnswerIdle() {
    if (idleRequests_.empty() || core_.HasPendingWork()) return;
    for (int request : idleRequests_) {
      CefRefPtr<CefListValue> args = CefListValue::Create();
      args->SetInt(0, request);
      outbox_.Send(wire::FrameKind::kIdleDone, args);
    }
    idleRequests_.clear();
  }

  void OnOpenBrowser(int browser) override { core_.OpenBrowser(browser); }
  void OnCloseBrowser(int browser) override { core_.CloseBrowser(browser); }
  void OnLoad(int browser, std::string url, std::string html) override {
    core_.Load(browser, url, html);
  }
  void OnResource(std::string url, std::string html) override {
    core_.AddResource(url, std::move(html));
  }
  void OnIdle(int request, bool collectGarbage) override {
    // Collects before the request is stored, so work that the collection queues delays the answer
    // too.
    if (collectGarbage) core_.CollectGarbage();
    idleRequests_.push_back(request);
  }
  void OnQuit() override { quit_ = true; }
  void OnScreenshot(int request, int, std::string) override {
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, request);
    reply->SetBool(1, false);
    reply->SetString(2,
                     "the stand-in engine lays nothing out and draws no pixels: a screenshot "
                     "needs --engine webkit");
    outbox_.Send(wire::FrameKind::kScreenshotDone, reply);
  }
  void OnNotTaken(wire::FrameKind kind) override {
    ReportRendererProblem("dropped a kind " + std::to_string(static_cast<int>(kind)) +
                          " frame: a renderer does not take frames of this kind");
  }

  void OnMessage(int browser, wire::Frame& frame) override {
    bool known = false;
    // `known` tells whether the browser is open; the handler's own result is not used.
    core_.DeliverMessage(browser, wire::TakeProcessMessage(frame), &known);
    if (!known) {
      std::string problem =
          "a message for browser " + std::to_string(browser) + ", which is not open, was dropped";
      ReportRendererProblem(problem);
      outbox_.Error(problem);
    }
  }

  void OnEval(const wire::EvalRequest& eval, wire::Frame&) override {
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, eval.request);
    std::optional<std::int64_t> frameId = ParseFrameId(eval.frame);
    std::optional<EvalResult> result;
    if (frameId) result = core_.Eval(eval.browser, *frameId, eval.code);
    // Empty for a frame name that does not parse as well as for a document the core cannot find.
    // Code that threw has a result with `ok` false and keeps its own message, so each request gets
    // exactly one reply.
    if (!result) {
      result = EvalResult{false, "no document in browser " + std::to_string(eval.browser) +
                                     ", frame " + eval.frame};
    }
    reply->SetBool(1, result->ok);
    reply->SetString(2, CefString(result->value));
    outbox_.Send(wire::FrameKind::kEvalResult, reply);
  }

  RendererCore& core_;
  wire::Channel& channel_;
  ChannelOutbox& outbox_;
  std::vector<int> idleRequests_;
  bool quit_ = false;
};

}  // namespace

void ReportRendererProblem(const std::string& problem) {
  std::fprintf(stderr, "tessaly-child: %s\n", problem.c_str());
}

void ServeChannel(CefRefPtr<CefApp> application, wire::Channel& channel) {
  auto outbox = std::make_unique<ChannelOutbox>(channel);
  // Taken before the pointer is moved into the core: the move hands over ownership, but the object
  // stays where it is.
  ChannelOutbox& sender = *outbox;
  // Set before the core exists, so that output from its start is forwarded as well.
  platform::SetDebugOutputSink([&sender](std::string_view text) { sender.DebugOutput(text); });
  RendererCore core(std::move(application), std::move(outbox));
  core.Start();
  sender.Send(wire::FrameKind::kReady, nullptr);
  IpcLoop(core, channel, sender).Run();
  // Closing the browsers still reports what they release (sessions, debug output).
  core.Shutdown();
  // Cleared after the shutdown, which still writes debug output, and before the core is destroyed
  // on return, since the sink refers to the outbox.
  platform::SetDebugOutputSink({});
}

}  // namespace headless
