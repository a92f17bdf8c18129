// Tasks posted to the engine's threads.
#pragma once

#include <cstdint>

#include "engine/cef_base.h"

enum CefThreadId {
  TID_UI = 0,
  TID_FILE,
  TID_IO,
  TID_RENDERER,
};

class CefTask : public virtual CefBase {
 public:
  virtual void Execute() = 0;
};

// Safe from any thread. Tasks posted to one thread run there in the order posted, after the
// work that is running now. False for a thread this process does not have.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, std::int64_t delayMs);
bool CefCurrentlyOn(CefThreadId threadId);
