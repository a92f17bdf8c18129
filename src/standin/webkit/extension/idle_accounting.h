// When the web process is idle for the UI's kIdle and kCollectGarbage: no task posted and not yet
// run, and no timeout of a page waiting. The answer goes to the UI as a "tessaly.idle-done" user
// message on the engine's own connection, from a source below every priority of WebKit's own: a
// navigation that page script scheduled starts on one of WebKit's zero-delay timers, and its
// policy request must reach the UI process before the page says it is idle.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <glib.h>

#include <atomic>
#include <unordered_map>
#include <vector>

#include "standin/webkit/extension/frame_context.h"
#include "standin/webkit/extension/page_browser.h"

namespace webkit_extension {

class IdleAccounting {
 public:
  // The contexts whose waiting timeouts keep the process busy: the host's, read on the main
  // thread only.
  explicit IdleAccounting(const std::unordered_map<JSGlobalContextRef, FrameContext*>& contexts)
      : contexts_(contexts) {}
  ~IdleAccounting();
  IdleAccounting(const IdleAccounting&) = delete;
  IdleAccounting& operator=(const IdleAccounting&) = delete;

  // From any thread: a task was posted, or one that was posted has run.
  void TaskPosted() { pendingTasks_.fetch_add(1, std::memory_order_acq_rel); }
  void TaskRan() { pendingTasks_.fetch_sub(1, std::memory_order_acq_rel); }

  // The page asked to hear once the process is idle.
  void Await(PageBrowser& browser, int request);
  // The page has closed: nothing is answered to it any more.
  void Forget(PageBrowser& browser);
  // After a turn of work: answers what waits once the process is idle.
  void AnswerWhenIdle();

 private:
  struct Request {
    CefRefPtr<PageBrowser> browser;
    int request;
  };

  static gboolean OnAnswer(gpointer self);

  const std::unordered_map<JSGlobalContextRef, FrameContext*>& contexts_;
  std::vector<Request> requests_;
  // Tasks posted and not yet run, delayed ones included.
  std::atomic<int> pendingTasks_{0};
  guint answerSource_ = 0;
};

}  // namespace webkit_extension
