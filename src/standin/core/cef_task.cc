// Tasks for the renderer thread, handed to the installed backend.
#include <utility>

#include "standin/core/backend.h"

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(threadId, std::move(task), 0);
}
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs) {
  // A null task is refused here and never reaches the backend.
  if (!task) return false;
  // A negative delay counts as none: -5 is posted as 0, while 250 passes through unchanged.
  return engine::Forward<bool>(
      [&](engine::Backend& b) { return b.PostTask(threadId, task, delayMs < 0 ? 0 : delayMs); });
}
bool CefCurrentlyOn(CefThreadId threadId) {
  return engine::Forward<bool>([&](engine::Backend& b) { return b.CurrentlyOn(threadId); });
}
