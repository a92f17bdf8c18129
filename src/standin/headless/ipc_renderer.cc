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
#include <vector>

#include "engine/cef_command_line.h"
#include "platform/win32.h"
#include "standin/core/value_storage.h"
#include "standin/headless/browser_watch.h"
#include "standin/headless/channel_outbox.h"
#include "standin/headless/renderer_core.h"
#include "standin/wire/frame_schema.h"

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

const char* KindName(wire::FrameKind kind) {
  switch (kind) {
    case wire::FrameKind::kOpenBrowser: return "open-browser";
    case wire::FrameKind::kCloseBrowser: return "close-browser";
    case wire::FrameKind::kLoad: return "load";
    case wire::FrameKind::kResource: return "resource";
    case wire::FrameKind::kMessage: return "message";
    case wire::FrameKind::kEval: return "eval";
    case wire::FrameKind::kIdle: return "idle";
    case wire::FrameKind::kCollectGarbage: return "collect-garbage";
    case wire::FrameKind::kQuit: return "quit";
    case wire::FrameKind::kScreenshot: return "screenshot";
    default: return nullptr;
  }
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

class IpcLoop {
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
      Dispatch(*frame);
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

  void Drop(const wire::Frame& frame, const std::string& why) {
    const char* name = KindName(frame.kind);
    Report("dropped a " +
           (name ? std::string(name) : "kind " + std::to_string(static_cast<int>(frame.kind))) +
           " frame: " + why);
  }

  void Dispatch(const wire::Frame& frame) {
    const CefRefPtr<CefListValue>& args = frame.args;
    switch (frame.kind) {
      case wire::FrameKind::kOpenBrowser:
      case wire::FrameKind::kCloseBrowser:
        if (!wire::StartsWithTypes(args, {VTYPE_INT})) return Drop(frame, "expected [browser:int]");
        if (frame.kind == wire::FrameKind::kOpenBrowser) {
          core_.OpenBrowser(args->GetInt(0));
        } else {
          core_.CloseBrowser(args->GetInt(0));
        }
        return;
      case wire::FrameKind::kLoad:
        if (!wire::StartsWithTypes(args, {VTYPE_INT, VTYPE_STRING, VTYPE_STRING})) {
          return Drop(frame, "expected [browser:int, url:string, html:string]");
        }
        core_.Load(args->GetInt(0), args->GetString(1).ToString(), args->GetString(2).ToString());
        return;
      case wire::FrameKind::kResource:
        if (!wire::StartsWithTypes(args, {VTYPE_STRING, VTYPE_STRING})) {
          return Drop(frame, "expected [url:string, html:string]");
        }
        core_.AddResource(args->GetString(0).ToString(), args->GetString(1).ToString());
        return;
      case wire::FrameKind::kMessage: return DeliverMessage(frame);
      case wire::FrameKind::kEval: return Eval(frame);
      case wire::FrameKind::kIdle:
      case wire::FrameKind::kCollectGarbage:
        if (!wire::StartsWithTypes(args, {VTYPE_INT})) return Drop(frame, "expected [request:int]");
        if (frame.kind == wire::FrameKind::kCollectGarbage) core_.CollectGarbage();
        idleRequests_.push_back(args->GetInt(0));
        return;
      case wire::FrameKind::kQuit: quit_ = true; return;
      case wire::FrameKind::kScreenshot: {
        if (!wire::StartsWithTypes(args, {VTYPE_INT})) return Drop(frame, "expected [request:int]");
        CefRefPtr<CefListValue> reply = CefListValue::Create();
        reply->SetInt(0, args->GetInt(0));
        reply->SetBool(1, false);
        reply->SetString(2,
                         "the stand-in engine lays nothing out and draws no pixels: a "
                         "screenshot needs --engine webkit");
        outbox_.Send(wire::FrameKind::kScreenshotDone, reply);
        return;
      }
      default: return Drop(frame, "a renderer does not take frames of this kind");
    }
  }

  void DeliverMessage(const wire::Frame& frame) {
    const CefRefPtr<CefListValue>& args = frame.args;
    if (!wire::StartsWithTypes(args, {VTYPE_INT, VTYPE_STRING, VTYPE_LIST})) {
      return Drop(frame, "expected [browser:int, name:string, args:list]");
    }
    // The frame is not used after this, so its name and arguments move into the message.
    engine::ListEntries& entries = engine::ValueAccess::Entries(*args);
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(std::move(std::get<CefString>(entries[1].value)));
    engine::ValueAccess::Entries(*message->GetArgumentList()) =
        std::move(engine::ValueAccess::Entries(*args->GetList(2)));
    bool known = false;
    core_.DeliverMessage(args->GetInt(0), message, &known);
    if (!known) {
      std::string problem = "a message for browser " + std::to_string(args->GetInt(0)) +
                            ", which is not open, was dropped";
      Report(problem);
      outbox_.Error(problem);
    }
  }

  void Eval(const wire::Frame& frame) {
    const CefRefPtr<CefListValue>& args = frame.args;
    if (!wire::StartsWithTypes(args, {VTYPE_INT, VTYPE_INT, VTYPE_STRING, VTYPE_STRING})) {
      return Drop(frame, "expected [request:int, browser:int, frame:string, code:string]");
    }
    CefRefPtr<CefListValue> reply = CefListValue::Create();
    reply->SetInt(0, args->GetInt(0));
    std::optional<std::int64_t> frameId = ParseFrameId(args->GetString(2).ToString());
    std::optional<EvalResult> result;
    if (frameId) result = core_.Eval(args->GetInt(1), *frameId, args->GetString(3));
    if (!result) {
      result = EvalResult{false, "no document in browser " + std::to_string(args->GetInt(1)) +
                                     ", frame " + args->GetString(2).ToString()};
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
