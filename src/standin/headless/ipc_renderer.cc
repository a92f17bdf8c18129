#include "standin/headless/ipc_renderer.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cef_command_line.h"
#include "platform/win32.h"
#include "standin/headless/browser_watch.h"
#include "standin/headless/channel_outbox.h"
#include "standin/headless/renderer_core.h"
#include "standin/wire/renderer_frame_handler.h"

namespace headless {

namespace {

// How long a renderer may go on once its browser process has gone, to end as it always does.
constexpr std::chrono::milliseconds kBrowserGoneGrace(250);

void Report(const std::string& problem) {
  std::fprintf(stderr, "tessaly-child: %s\n", problem.c_str());
}

// The descriptor named by --ipc-fd, if it is an open socket.
std::optional<int> ChannelFd() {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(CefString(GetCommandLineW()));
  return wire::ChannelFdFromSwitchValue(
      commandLine->GetSwitchValue(wire::kChannelSwitch).ToString());
}

std::optional<std::int64_t> ParseFrameId(const std::string& text) {
  if (text == "main") return 0;
  std::int64_t id = 0;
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
    pollfd fds[2] = {{channel_.fd(), POLLIN, 0}, {core_.tasks().wakeFd(), POLLIN, 0}};
    while (!quit_) {
      {
        // What the turns before the next wait send goes out together.
        wire::Channel::SendBatch batch(channel_);
        // One batch of tasks at a time, so a page that keeps posting work (timers that re-arm,
        // navigations in a loop) cannot starve the channel.
        do {
          core_.RunOnce();
          AnswerIdle();
        } while (DispatchReceived() && !quit_);
      }
      if (channel_.Closed() || quit_) break;
      int result = poll(fds, 2, core_.HasReadyWork() ? 0 : PollTimeout());
      if (result < 0 && errno != EINTR) {
        Report("the renderer loop cannot wait for its channel: " + std::to_string(errno));
        break;
      }
      if (result > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) channel_.ReadAvailable();
    }
  }

 private:
  // Frames already taken in, also those that Send read while it waited.
  bool DispatchReceived() {
    bool any = false;
    while (!quit_) {
      std::optional<wire::Frame> frame = channel_.NextFrame();
      if (!frame) break;
      any = true;
      wire::DispatchRendererFrame(*frame, *this);
    }
    return any;
  }

  int PollTimeout() {
    std::optional<TaskQueue::Clock::time_point> due = core_.tasks().NextDue();
    if (!due) return -1;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - TaskQueue::Clock::now());
    return wait.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(wait.count(), INT_MAX));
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
    Report("dropped a kind " + std::to_string(static_cast<int>(kind)) +
           " frame: a renderer does not take frames of this kind");
  }

  void OnMessage(int browser, wire::Frame& frame) override {
    bool known = false;
    core_.DeliverMessage(browser, wire::TakeProcessMessage(frame), &known);
    if (!known) {
      std::string problem =
          "a message for browser " + std::to_string(browser) + ", which is not open, was dropped";
      Report(problem);
      outbox_.Error(problem);
    }
  }

  void OnEval(const wire::EvalRequest& eval, wire::Frame&) override {
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, eval.request);
    std::optional<std::int64_t> frameId = ParseFrameId(eval.frame);
    std::optional<EvalResult> result;
    if (frameId) result = core_.Eval(eval.browser, *frameId, eval.code);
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

// Every document's report serialises it several times over in buffers of its size; left to
// itself the heap maps each one fresh and hands it back, and faulting those pages in costs more
// than the copies. Buffers under 4 MiB come from the heap instead, and up to 16 MiB of freed heap
// stays for the next document; hiding the window still gives it all back (the working-set trim).
void KeepFreedHeapForTheNextDocument() {
  constexpr int kOwnMappingFrom = 4 << 20;
  constexpr int kKeptFreedHeap = 16 << 20;
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptFreedHeap);
}

}  // namespace

int RunIpcRenderer(CefRefPtr<CefApp> application) {
  std::optional<int> fd = ChannelFd();
  if (!fd) {
    Report("a renderer needs the browser process's channel (--" +
           std::string(wire::kChannelSwitch) + "=N, an open socket descriptor)");
    return 1;
  }
  fcntl(*fd, F_SETFD, fcntl(*fd, F_GETFD) | FD_CLOEXEC);
  KeepFreedHeapForTheNextDocument();
  wire::Channel channel(*fd, wire::kRendererInputWhileSendingBytes);
  // Once the browser process has gone, the loop below ends at its next turn; a page whose script
  // never returns gives it none, and then the renderer is ended from outside. No lock may be
  // waited for there: the renderer's thread may hold any of them.
  BrowserWatch browserWatch(*fd, kBrowserGoneGrace, [] {
    static const char kGone[] =
        "tessaly-child: the browser process has gone and the renderer is busy; ending it\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kGone, sizeof kGone - 1);
    _exit(1);
  });
  auto outbox = std::make_unique<ChannelOutbox>(channel);
  ChannelOutbox& sender = *outbox;
  platform::SetDebugOutputSink([&sender](std::string_view text) { sender.DebugOutput(text); });
  {
    RendererCore core(std::move(application), std::move(outbox));
    core.Start();
    sender.Send(wire::FrameKind::kReady, nullptr);
    IpcLoop(core, channel, sender).Run();
    // Closing the browsers still reports what they release (sessions, debug output).
    core.Shutdown();
    platform::SetDebugOutputSink({});
  }
  return 0;
}

}  // namespace headless
