// A renderer inside the calling process, for tests: the real headless engine (script contexts,
// documents, tasks) with the browser process replaced by this object, which records everything
// the renderer sends and lets the test act as the browser process.
//
// Single-threaded: tasks, timers and callbacks run inside this object's calls on the caller's
// thread. One instance at a time per process (it installs the engine backend).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cef_app.h"
#include "engine/cef_browser.h"
#include "engine/cef_process_message.h"

namespace headless {

struct SentMessage {  // a process message the renderer sent to the browser process
  int browser;
  std::string name;  // UTF-8
  CefRefPtr<CefListValue> args;
};

struct ConsoleLine {
  int browser;
  std::int64_t frame;
  std::string level;  // "log", "info", "warn", "error"
  std::string text;   // the arguments joined with single blanks, as a console shows them
};

struct LoadedFrame {  // a frame whose "load" event fired
  int browser;
  std::int64_t frame;
  std::string url;
  bool main;
};

struct EvalResult {
  bool ok;            // false: the code threw
  std::string value;  // the result as JSON text (undefined as "null"), or the exception message
};

class RendererCore;

class InProcessRenderer {
 public:
  // Installs the engine, then calls OnRenderThreadCreated and OnWebKitInitialized.
  explicit InProcessRenderer(CefRefPtr<CefApp> app);
  // Closes every browser (their contexts are released), runs what is queued, uninstalls.
  ~InProcessRenderer();
  InProcessRenderer(const InProcessRenderer&) = delete;
  InProcessRenderer& operator=(const InProcessRenderer&) = delete;

  void OpenBrowser(int browser);   // OnBrowserCreated
  void CloseBrowser(int browser);  // contexts released, then OnBrowserDestroyed
  // A navigation of the main frame started by the browser process (opens the browser if it is
  // new). Runs until the document's "load" event has fired (sub-frames included) and the task
  // queue is empty; false when OnBeforeNavigation cancelled it. Inline scripts run and
  // sub-frames load completely (their own "load" included) in document order, then the
  // document's "DOMContentLoaded" and "load" fire.
  bool Load(int browser, const std::string& url, const std::string& html);
  // Content served for `url` to sub-frames and page-initiated navigations.
  void AddResource(const std::string& url, const std::string& html);
  // A message from the browser process to OnProcessMessageReceived (opens the browser if it is
  // new); the handler's result.
  // Tasks it posts run at the next RunUntilIdle (or Load, Eval), as they would after the
  // message in a renderer.
  bool Send(int browser, CefRefPtr<CefProcessMessage> message);
  // Runs code in a frame's context (frame 0: the main frame), then runs queued tasks. A thrown
  // value gives its String() form, e.g. "Error: boom".
  EvalResult Eval(int browser, const std::string& code, std::int64_t frame = 0);
  // Runs queued tasks and due timers until none is left.
  void RunUntilIdle();
  // As RunUntilIdle, waiting for timers that are not due yet, up to `timeoutMs`; true once no
  // timer is left.
  bool RunUntilTimersDone(int timeoutMs);
  // A full garbage collection (user data of unreachable objects released), then RunUntilIdle.
  void CollectGarbage();

  CefRefPtr<CefBrowser> GetBrowser(int browser);

  // What the renderer did since the last call of each (taking clears the record).
  std::vector<SentMessage> TakeMessages();
  std::vector<ConsoleLine> TakeConsole();
  std::vector<std::string> TakeDebugOutput();  // OutputDebugString text, UTF-8
  std::vector<LoadedFrame> TakeLoaded();
  std::vector<std::string> TakeCancelled();  // URLs of navigations the renderer cancelled
  std::vector<std::string> TakeErrors();     // unknown resources and the like

 private:
  std::unique_ptr<RendererCore> core_;
};

}  // namespace headless
