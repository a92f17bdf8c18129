/*
 * Drives one renderer through blocking calls: an operation sends a frame, then reads the channel
 * until its answer comes, the time runs out or the child ends. WaitFor is the loop under all these
 * waits, and Handle turns each frame it takes in into state changes and events for the sink.
 * Queries that match a rule are answered from inside Handle, so sending and waiting can nest. One
 * numbered request is awaited at a time, through awaitedRequest_ and awaitedDone_. Reap records
 * the child's end in exit_, after which SendFrame refuses to send.
 */
#include "browser_process/renderer_driver.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "browser_process/query_message.h"

namespace browser_process {
namespace {

// A page whose answers keep starting new queries would otherwise keep Idle from ever ending.
constexpr int kMaxSettleRounds = 100;
// How long a wait reads the channel before it looks whether the renderer has ended: a program
// the renderer started may hold the renderer's end of the channel open after it (under Wine the
// Windows renderer cannot keep its inherited descriptor from the programs it starts).
constexpr int kExitCheckMs = 100;

CefRefPtr<CefListValue> IntArgument(int value) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, value);
  return args;
}

}  // namespace

std::unique_ptr<RendererDriver> RendererDriver::Start(const DriverOptions& options, EventSink sink,
                                                      std::string* error) {
  std::string spawnError;
  std::unique_ptr<ChildProcess> child = ChildProcess::Spawn(options.child, &spawnError);
  if (!child) {
    if (error) *error = spawnError;
    return nullptr;
  }
  std::unique_ptr<RendererDriver> driver(
      new RendererDriver(std::move(child), options.timeoutMs, std::move(sink)));
  RendererDriver& started = *driver;
  // Handle sets ready_ when the kReady frame comes. Other frames that arrive before it are handled
  // too, so the sink can be called before Start returns.
  if (started.WaitUntil([&started] { return started.ready_; }, "the renderer to be ready")) {
    return driver;
  }
  if (error) {
    *error = started.ChildEnded()
                 ? "the renderer ended before it was ready"
                 : "the renderer was not ready within " + std::to_string(options.timeoutMs) + " ms";
  }
  // After a timeout the child still runs. It is killed and reaped here, so that the sink gets the
  // exit event, marked as killed, before the driver goes.
  if (!started.ChildEnded()) {
    started.child_->Kill(SIGKILL);
    started.Reap(true);
  }
  return nullptr;
}

RendererDriver::RendererDriver(std::unique_ptr<ChildProcess> child, int timeoutMs, EventSink sink)
    : child_(std::move(child)), timeoutMs_(timeoutMs), sink_(std::move(sink)) {}

RendererDriver::~RendererDriver() = default;

bool RendererDriver::Open(int browser) { return EnsureOpen(browser); }

bool RendererDriver::Close(int browser) {
  // The erase is also the check, as it returns 0 for a browser that was not open. A later
  // operation on the same number opens it anew through EnsureOpen.
  if (openBrowsers_.erase(browser) == 0) {
    ReportError("browser " + std::to_string(browser) + " is not open");
    return false;
  }
  mainFrames_.erase(browser);
  return SendFrame(wire::FrameKind::kCloseBrowser, IntArgument(browser));
}

LoadOutcome RendererDriver::Load(int browser, const std::string& url, const std::string& html) {
  if (!EnsureOpen(browser)) return LoadOutcome::kFailed;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, browser);
  args->SetString(1, url);
  args->SetString(2, html);
  if (!SendFrame(wire::FrameKind::kLoad, args)) return LoadOutcome::kFailed;

  // Has to be in place before the wait below, in which Handle marks it. Nothing is missed in
  // between, since a SendFrame that succeeds handles no frames.
  load_ = PendingLoad{browser};
  // Frames are handled in order, so once the renderer is idle after the load it has either
  // fired the main frame's "load" event or cancelled the navigation, unless the document
  // still waits for something; then the wait goes on for the one or the other.
  if (Settle(wire::FrameKind::kIdle) && !load_->loaded && !load_->cancelled) {
    WaitUntil([this] { return load_->loaded || load_->cancelled; }, "the load of " + url);
  }
  // Loaded is tested first: a page that loaded and then had a navigation cancelled counts as
  // loaded. Neither mark is set when the wait timed out or the renderer ended.
  const LoadOutcome outcome = load_->loaded      ? LoadOutcome::kLoaded
                              : load_->cancelled ? LoadOutcome::kCancelled
                                                 : LoadOutcome::kFailed;
  load_.reset();
  return outcome;
}

bool RendererDriver::AddResource(const std::string& url, const std::string& html) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, url);
  args->SetString(1, html);
  return SendFrame(wire::FrameKind::kResource, args);
}

bool RendererDriver::SendMessage(int browser, const CefString& name, CefRefPtr<CefListValue> args) {
  if (!EnsureOpen(browser)) return false;
  if (!args) args = CefListValue::Create();
  if (!SendMessageFrame(browser, name, args)) return false;
  // Built only after the frame was sent, so the sink does not hear of messages that failed to go
  // out.
  Event sent(EventKind::kSent);
  sent.browser = browser;
  sent.name = name;
  sent.args = std::move(args);
  Emit(sent);
  return true;
}

std::optional<EvalOutcome> RendererDriver::Eval(int browser, const std::string& frame,
                                                const std::string& code) {
  if (!EnsureOpen(browser)) return std::nullopt;
  const int request = NextRequest();
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  args->SetInt(1, browser);
  args->SetString(2, frame);
  args->SetString(3, code);
  if (!SendFrame(wire::FrameKind::kEval, args)) return std::nullopt;
  // Handle compares each result with this number and drops one that differs, such as a late answer
  // to a request that was given up.
  awaitedRequest_ = request;
  awaitedDone_ = false;
  evalOutcome_.reset();
  if (!WaitUntil([this] { return awaitedDone_; }, "the result of an eval")) return std::nullopt;

  Event event(EventKind::kEval);
  event.browser = browser;
  event.frame = FrameId(browser, frame);
  // Handle stores the outcome before it sets awaitedDone_, so there is a value here once the wait
  // has succeeded.
  event.ok = evalOutcome_->ok;
  event.text = evalOutcome_->text;
  Emit(event);
  return evalOutcome_;
}

std::optional<std::string> RendererDriver::Screenshot(int browser, const std::string& path) {
  if (!EnsureOpen(browser)) return std::nullopt;
  const int request = NextRequest();
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  args->SetInt(1, browser);
  args->SetString(2, path);
  if (!SendFrame(wire::FrameKind::kScreenshot, args)) return std::nullopt;
  awaitedRequest_ = request;
  awaitedDone_ = false;
  if (!WaitUntil([this] { return awaitedDone_; }, "a screenshot")) return std::nullopt;
  // Empty text means that the screenshot succeeded, other text is the renderer's problem with it,
  // and no value at all means that no answer came.
  return screenshotProblem_;
}

void RendererDriver::Respond(const CefString& request, QueryAnswer answer) {
  // Sends nothing by itself: the rules are matched against queries as Handle meets them.
  rules_.Add(request, std::move(answer));
}

bool RendererDriver::Idle() { return Settle(wire::FrameKind::kIdle); }

bool RendererDriver::CollectGarbage() { return Settle(wire::FrameKind::kCollectGarbage); }

ChildExit RendererDriver::Quit() {
  if (exit_) return *exit_;
  if (SendFrame(wire::FrameKind::kQuit, CefListValue::Create())) {
    // Set before the wait, because Reap runs inside it and reads this flag to tell an end that was
    // asked for from one that was not.
    quitSent_ = true;
    if (!WaitUntil([this] { return exit_.has_value(); }, "the renderer to end after quit") &&
        !exit_) {
      child_->Kill(SIGKILL);
      Reap(true);
    }
  }
  // Set on both paths: when the channel fails, SendFrame itself waits for the child's end, and
  // kills it if need be, before it returns false.
  return *exit_;
}

void RendererDriver::Terminate() noexcept {
  // Stored before the signal goes out, so that a Reap that follows at once already counts this end
  // as the host's doing. The child is not reaped here; a later wait does that.
  terminated_.store(true);
  ::kill(child_->pid(), SIGTERM);
}

bool RendererDriver::WaitUntil(const std::function<bool()>& done, const std::string& what) {
  switch (WaitFor(done, timeoutMs_)) {
    case WaitResult::kDone: return true;
    case WaitResult::kTimedOut:
      ReportError("timed out after " + std::to_string(timeoutMs_) + " ms waiting for " + what);
      return false;
    // Not reported as an error, since Reap has already sent the exit event.
    case WaitResult::kChildEnded: return false;
  }
  return false;
}

WaitResult RendererDriver::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the exit, so a wait that the renderer's last frames fulfil
  // still succeeds although the child is gone.
  while (!done()) {
    if (exit_) return WaitResult::kChildEnded;
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms instead of an early timeout; once the
    // deadline has passed the result is 0 or less.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return WaitResult::kTimedOut;
    if (std::optional<wire::Frame> frame =
            ReceiveWatching(static_cast<int>(std::min<long long>(left, kExitCheckMs)))) {
      // The answers to what one read took in go out together.
      const wire::Channel::SendBatch batch = child_->BatchSends();
      Handle(*frame);
      // Stops as soon as the condition holds and leaves the remaining frames for the next wait.
      // The exit is tested as well because handling a frame can send an answer, and a failed send
      // can end in Reap.
      while (!done() && !exit_) {
        std::optional<wire::Frame> next = child_->NextFrame();
        if (!next) break;
        Handle(*next);
      }
    } else if (child_->ChannelClosed()) {
      Reap(false);
    } else if (child_->Wait(0)) {
      // Ended with its channel still open elsewhere: what it sent first is taken in, then its
      // end is reported, as when the channel closes.
      TakeAvailable();
      // TakeAvailable reaps the child itself when it finds the channel closed; a second Reap would
      // send a second exit event.
      if (!exit_) Reap(false);
    }
  }
  return WaitResult::kDone;
}

// From now on waits also poll this descriptor and call `onReadable` when it has something; a
// negative `fd` turns that off.
void RendererDriver::WatchSource(int fd, std::function<void()> onReadable) {
  sourceFd_ = fd;
  onSourceReadable_ = std::move(onReadable);
}

std::optional<wire::Frame> RendererDriver::ReceiveWatching(int timeoutMs) {
  if (sourceFd_ < 0) return child_->Receive(timeoutMs);
  // Frames already read from the descriptor do not show in poll, which could sleep for the whole
  // timeout while one lies ready.
  if (std::optional<wire::Frame> buffered = child_->NextFrame()) return buffered;
  pollfd sources[] = {{child_->ChannelFd(), POLLIN, 0}, {sourceFd_, POLLIN, 0}};
  // A timeout and an interrupted poll look the same to WaitFor, which checks the child and the
  // deadline and comes back.
  if (poll(sources, 2, timeoutMs) <= 0) return std::nullopt;
  // Any event counts, so the callback also runs when the other side hung up or the descriptor has
  // an error.
  if (sources[1].revents != 0) onSourceReadable_();
  if (sources[0].revents == 0) return std::nullopt;
  child_->ReadAvailable();
  // Empty when what has arrived ends in the middle of a frame; WaitFor then calls again.
  return child_->NextFrame();
}

void RendererDriver::TakeAvailable() {
  if (exit_) return;
  if (sourceFd_ >= 0) {
    pollfd source{sourceFd_, POLLIN, 0};
    if (poll(&source, 1, 0) > 0) onSourceReadable_();
  }
  const wire::Channel::SendBatch batch = child_->BatchSends();
  child_->ReadAvailable();
  while (std::optional<wire::Frame> frame = child_->NextFrame()) Handle(*frame);
  // Looked at only after the received frames were handled, so the exit event follows the events
  // for what the renderer sent last.
  if (child_->ChannelClosed() && !exit_) Reap(false);
}

bool RendererDriver::SendFrame(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  if (exit_) return false;
  if (child_->Send(kind, args)) return true;
  // Tells the two causes of a failed send apart: an empty encoding means that this frame cannot be
  // sent while the channel still works, anything else that the channel itself failed.
  if (wire::EncodeFrame(wire::Frame{kind, args}).empty()) {
    ReportError("not sent: the values nest too deeply or are too large for a frame");
    return false;
  }
  // The child is gone or going; what it sent before that is still worth reporting.
  if (!WaitUntil([this] { return exit_.has_value(); },
                 "the renderer to end after its channel "
                 "failed") &&
      !exit_) {
    child_->Kill(SIGKILL);
    Reap(true);
  }
  return false;
}

bool RendererDriver::SendMessageFrame(int browser, const CefString& name,
                                      const CefRefPtr<CefListValue>& args) {
  // The same positions as in the renderer's own message frames (browser, name, arguments), which
  // lets HandleRendererMessage send a received frame back with only its list replaced.
  CefRefPtr<CefListValue> frameArgs = CefListValue::Create();
  frameArgs->SetInt(0, browser);
  frameArgs->SetString(1, name);
  frameArgs->SetList(2, args);
  return SendFrame(wire::FrameKind::kMessage, std::move(frameArgs));
}

bool RendererDriver::EnsureOpen(int browser) {
  if (exit_) return false;
  if (openBrowsers_.count(browser)) return true;
  if (!SendFrame(wire::FrameKind::kOpenBrowser, IntArgument(browser))) return false;
  // Recorded only once the frame was sent. No reply is awaited, since the renderer handles frames
  // in order and so opens the browser before it meets the operation that follows.
  openBrowsers_.insert(browser);
  return true;
}

bool RendererDriver::Settle(wire::FrameKind firstRound) {
  wire::FrameKind kind = firstRound;
  for (int round = 0; round < kMaxSettleRounds; ++round) {
    // An answer given during a round can start new work in the page, so only a round without
    // answers counts as settled. If the first round answers two queries, the count goes from 0 to
    // 2 and another round follows; if that one leaves it at 2, the renderer has settled.
    const std::uint64_t answeredBefore = answered_;
    if (!AwaitIdleDone(kind)) return false;
    if (answered_ == answeredBefore) return true;
    // A garbage collection is asked for once; the rounds after it only wait for idleness.
    kind = wire::FrameKind::kIdle;
  }
  ReportError("the renderer did not settle: its queries kept being answered for " +
              std::to_string(kMaxSettleRounds) + " rounds");
  return false;
}

bool RendererDriver::AwaitIdleDone(wire::FrameKind kind) {
  const int request = NextRequest();
  if (!SendFrame(kind, IntArgument(request))) return false;
  awaitedRequest_ = request;
  awaitedDone_ = false;
  return WaitUntil([this] { return awaitedDone_; }, kind == wire::FrameKind::kCollectGarbage
                                                        ? "the garbage collection"
                                                        : "the renderer to be idle");
}

void RendererDriver::Handle(wire::Frame& frame) {
  const CefListValue& args = *frame.args;
  switch (frame.kind) {
    case wire::FrameKind::kReady: ready_ = true; return;
    case wire::FrameKind::kRendererMessage: HandleRendererMessage(frame); return;
    case wire::FrameKind::kConsole: {
      Event event(EventKind::kConsole);
      event.browser = args.GetInt(0);
      event.frame = args.GetString(1).ToString();
      event.level = args.GetString(2).ToString();
      event.text = args.GetString(3).ToString();
      Emit(event);
      return;
    }
    case wire::FrameKind::kPageError: {
      const wire::PageErrorReport report = wire::PageErrorReport::FromArguments(args);
      Event event(EventKind::kPageError);
      event.browser = report.browser;
      event.frame = report.frame;
      event.text = report.message;
      event.url = report.url;
      event.line = report.line;
      event.column = report.column;
      event.stack = report.stack;
      Emit(event);
      return;
    }
    case wire::FrameKind::kDebugOutput: {
      Event event(EventKind::kDebug);
      event.text = args.GetString(0).ToString();
      Emit(event);
      return;
    }
    case wire::FrameKind::kLoaded: {
      Event event(EventKind::kLoaded);
      event.browser = args.GetInt(0);
      event.frame = args.GetString(1).ToString();
      event.url = args.GetString(2).ToString();
      event.main = args.GetBool(3);
      // Remembered so that FrameId can put the real id in place of "main" in later events.
      if (event.main) mainFrames_[event.browser] = event.frame;
      // The load of a subframe, or of another browser, does not end the wait in Load.
      if (load_ && load_->browser == event.browser && event.main) load_->loaded = true;
      Emit(event);
      return;
    }
    case wire::FrameKind::kCancelled: {
      Event event(EventKind::kCancelled);
      event.browser = args.GetInt(0);
      event.frame = FrameId(event.browser, args.GetString(1).ToString());
      event.url = args.GetString(2).ToString();
      if (load_ && load_->browser == event.browser) load_->cancelled = true;
      Emit(event);
      return;
    }
    case wire::FrameKind::kEvalResult:
      if (args.GetInt(0) == awaitedRequest_) {
        evalOutcome_ = EvalOutcome{args.GetBool(1), args.GetString(2).ToString()};
        awaitedDone_ = true;
      }
      return;
    case wire::FrameKind::kScreenshotDone:
      if (args.GetInt(0) == awaitedRequest_) {
        // A success is stored as empty text, which also clears the problem of an earlier
        // screenshot.
        screenshotProblem_ = args.GetBool(1) ? "" : args.GetString(2).ToString();
        awaitedDone_ = true;
      }
      return;
    case wire::FrameKind::kIdleDone:
      if (args.GetInt(0) == awaitedRequest_) awaitedDone_ = true;
      return;
    case wire::FrameKind::kError: ReportError(args.GetString(0).ToString()); return;
    default:
      ReportError("the renderer sent a frame of kind " +
                  std::to_string(static_cast<int>(frame.kind)) + ", which only the host sends");
      return;
  }
}

void RendererDriver::HandleRendererMessage(wire::Frame& frame) {
  Event event(EventKind::kMessage);
  event.browser = frame.args->GetInt(0);
  event.name = frame.args->GetString(1);
  event.args = frame.args->GetList(2);
  // Goes out before the answer is looked up, so the sink sees a query ahead of the message that
  // answers it.
  Emit(event);
  if (event.name.ToString16() != kDefaultQueryMessageName) return;

  const std::optional<Query> query = ReadQuery(*event.args);
  if (!query) {
    ReportError("a " + event.name.ToString() +
                " without the arguments of a query was left unanswered");
    return;
  }
  const QueryAnswer* answer = rules_.Match(query->request);
  // A query that no rule matches stays unanswered, without an error event.
  if (!answer) return;
  CefRefPtr<CefListValue> answerArgs = AnswerArguments(*query, *answer);
  // The answer goes back in the query's own frame: the same browser and name, the answer's
  // arguments in place of the query's.
  frame.args->SetList(2, answerArgs);
  if (!SendFrame(wire::FrameKind::kMessage, frame.args)) return;
  // Counted only when the answer was really sent; Settle compares this number to decide on another
  // round.
  ++answered_;
  // The answer has the query's name, so the received event becomes the sent one as it is.
  event.kind = EventKind::kSent;
  event.args = std::move(answerArgs);
  Emit(event);
}

void RendererDriver::Reap(bool killed) {
  std::optional<int> code = child_->Wait(timeoutMs_);
  if (!code) {
    ReportError("the renderer closed its channel but did not end within " +
                std::to_string(timeoutMs_) + " ms; killed it");
    child_->Kill(SIGKILL);
    // Waits without a limit after the kill. If no status can be had, 137 (128 + 9) stands for the
    // end by SIGKILL.
    code = child_->Wait(-1).value_or(128 + SIGKILL);
    killed = true;
  }
  const bool terminated = terminated_.load();
  // The code alone is ambiguous: 143 gives signal 15 when a signal ended the child, but 0 when the
  // child itself exited with 143. The last value is true only if neither a quit nor a termination
  // was asked for.
  ChildExit ended{*code, child_->SignalledExit() ? *code - 128 : 0, killed || terminated,
                  !quitSent_ && !terminated};
  // Set before the event goes out, so a sink that calls back into the driver finds the renderer
  // ended.
  exit_ = ended;
  Event event(EventKind::kExit);
  event.code = ended.code;
  event.signal = ended.signal;
  event.killed = ended.killed;
  Emit(event);
}

std::string RendererDriver::FrameId(int browser, const std::string& frame) const {
  const auto found = mainFrames_.find(browser);
  // Until a main frame has loaded in this browser, "main" stays as it is; other frame names pass
  // through unchanged.
  return frame == "main" && found != mainFrames_.end() ? found->second : frame;
}

void RendererDriver::Emit(const Event& event) {
  // Calling an empty std::function would throw.
  if (sink_) sink_(event);
}

void RendererDriver::ReportError(std::string text) {
  Event event(EventKind::kError);
  event.text = std::move(text);
  Emit(event);
}

}  // namespace browser_process
