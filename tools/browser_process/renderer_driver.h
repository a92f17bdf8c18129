// The browser process's side of one renderer, as tests, benchmarks and tessaly-host drive it:
// start the child, open browsers, load pages, send messages, run script, answer queries, wait
// for the renderer to be idle, and quit. Everything the renderer does, and every process
// message the host sends it, reaches the event sink in order.
//
// Single-threaded: frames are taken in only while a call waits (or in TakeAvailable), so
// events reach the sink from inside those calls. Every wait ends after the timeout with an
// error event. Once the child has ended (the exit event is reported once), every call fails
// at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "browser_process/child_process.h"
#include "browser_process/driver_event.h"
#include "browser_process/respond_rules.h"

namespace browser_process {

struct DriverOptions {
  ChildOptions child;
  int timeoutMs = 10000;  // for every wait
};

struct ChildExit {
  int code = 0;             // the exit code, 128 + signal when a signal ended the child
  int signal = 0;           // 0 when the child exited by itself
  bool killed = false;      // the host ended it, since it did not end when asked to
  bool beforeQuit = false;  // it ended before the host asked it to quit
};

enum class LoadOutcome { kLoaded, kCancelled, kFailed };

enum class WaitResult { kDone, kTimedOut, kChildEnded };

struct EvalOutcome {
  bool ok;           // false: the code threw
  std::string text;  // the result as JSON, or the exception message
};

class RendererDriver {
 public:
  // Starts the child and waits until it is ready; empty, with `error` set, when it could not
  // be started or never became ready (then the sink has had the error and exit events).
  static std::unique_ptr<RendererDriver> Start(const DriverOptions& options, EventSink sink,
                                               std::string* error);
  // Kills the child if it still runs.
  ~RendererDriver();
  RendererDriver(const RendererDriver&) = delete;
  RendererDriver& operator=(const RendererDriver&) = delete;

  // Browsers open once; every call below that names a browser opens it first if needed.
  bool Open(int browser);
  bool Close(int browser);
  // A navigation of the main frame by the host: waits until the main frame's "load" event has
  // fired and the renderer is idle, or until the renderer cancelled the navigation.
  LoadOutcome Load(int browser, const std::string& url, const std::string& html);
  // Content for `url` when a sub-frame or the page itself navigates there.
  bool AddResource(const std::string& url, const std::string& html);
  // How deeply the arguments of a message may nest: the argument list sits inside the frame's
  // own list, which counts as one level of the channel's limit.
  static constexpr int kMaxArgumentDepth = wire::kMaxNestingDepth - 1;
  bool SendMessage(int browser, const CefString& name, CefRefPtr<CefListValue> args);
  // Runs code in a frame's context ("main" or a frame id that a loaded event reported).
  std::optional<EvalOutcome> Eval(int browser, const std::string& frame, const std::string& code);
  // Writes what the browser's view shows to `path` as a PNG; the reason when the renderer
  // could not (the stand-in engine draws nothing), empty on success; empty too, after an error
  // event, when the wait for it failed.
  std::optional<std::string> Screenshot(int browser, const std::string& path);
  // Answers every later query with this request text (see RespondRules).
  void Respond(const CefString& request, QueryAnswer answer);
  // Waits until the renderer has run every queued task, including the deliveries of the
  // answers the host sent meanwhile.
  bool Idle();
  // A full garbage collection in the renderer, then as Idle.
  bool CollectGarbage();
  // Asks the child to quit and waits for it to end; kills it when it does not end in time.
  ChildExit Quit();
  // Ends the child with SIGTERM; the waits then end with its exit, reported as sent by the
  // host. Only a kill() and a lock-free store, so a signal handler may call it.
  void Terminate() noexcept;

  // Waits until `done` holds, checked after every frame taken in; false on timeout (reported
  // as an error about `what`) or when the child ended.
  bool WaitUntil(const std::function<bool()>& done, const std::string& what);
  // The same without an error event: for callers that report the outcome themselves.
  WaitResult WaitFor(const std::function<bool()>& done, int timeoutMs);
  // Takes in and handles what has arrived, without waiting.
  void TakeAvailable();
  // One more descriptor to watch while any call waits: `onReadable` runs on the waiting
  // thread whenever `fd` is readable, so what it reports comes in order with the renderer's
  // events.
  void WatchSource(int fd, std::function<void()> onReadable);
  // The watched descriptor, -1 when none: for callers that poll, like ChannelFd.
  int SourceFd() const { return sourceFd_; }
  // Readable when frames have arrived: for callers that poll other descriptors too.
  int ChannelFd() const { return child_->ChannelFd(); }
  // For tests that watch the child from outside: its memory, its end, what it started.
  int pid() const { return child_->pid(); }

  bool ChildEnded() const { return exit_.has_value(); }
  const std::optional<ChildExit>& exit() const { return exit_; }
  // How many queries the host has answered so far.
  std::uint64_t answeredQueries() const { return answered_; }

 private:
  struct PendingLoad {
    int browser;
    bool loaded = false;
    bool cancelled = false;
  };

  RendererDriver(std::unique_ptr<ChildProcess> child, int timeoutMs, EventSink sink);

  bool SendFrame(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // The next frame within `timeoutMs`, serving the watched source meanwhile; empty when the
  // time ran out, the channel closed, or only the source had something.
  std::optional<wire::Frame> ReceiveWatching(int timeoutMs);
  bool SendMessageFrame(int browser, const CefString& name, const CefRefPtr<CefListValue>& args);
  bool EnsureOpen(int browser);
  // Idle rounds until one passes in which the host answered no query.
  bool Settle(wire::FrameKind firstRound);
  bool AwaitIdleDone(wire::FrameKind kind);
  // The frame may be taken apart: it is not used afterwards.
  void Handle(wire::Frame& frame);
  void HandleRendererMessage(wire::Frame& frame);
  // The channel ended: reaps the child and reports how it ended.
  void Reap(bool killed);
  // `frame` ("main" or an id) as the id events give it, once the main frame's is known.
  std::string FrameId(int browser, const std::string& frame) const;
  void Emit(const Event& event);
  void ReportError(std::string text);
  int NextRequest() { return ++lastRequest_; }

  std::unique_ptr<ChildProcess> child_;
  int timeoutMs_;
  EventSink sink_;
  RespondRules rules_;
  std::set<int> openBrowsers_;
  std::optional<ChildExit> exit_;
  bool ready_ = false;
  bool quitSent_ = false;
  int lastRequest_ = 0;
  int awaitedRequest_ = 0;  // the eval or idle request a call waits for
  bool awaitedDone_ = false;
  std::optional<EvalOutcome> evalOutcome_;
  std::string screenshotProblem_;
  std::optional<PendingLoad> load_;
  // Each browser's main frame id, from its loads: events name frames by id, also where the
  // host or a renderer said "main".
  std::map<int, std::string> mainFrames_;
  int sourceFd_ = -1;
  std::function<void()> onSourceReadable_;
  std::uint64_t answered_ = 0;
  std::atomic<bool> terminated_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace browser_process
