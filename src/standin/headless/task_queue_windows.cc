#include <windows.h>

#include "standin/headless/task_queue.h"

namespace headless {

// Manual-reset, as the eventfd is level-triggered: set until the owner takes the work, however
// many waits see it first.
TaskQueue::TaskQueue() : wakeEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TaskQueue::~TaskQueue() {
  if (wakeEvent_) CloseHandle(wakeEvent_);
}

void TaskQueue::SignalLocked() {
  if (signalled_ || !wakeEvent_ || std::this_thread::get_id() == owner_) return;
  signalled_ = true;
  SetEvent(wakeEvent_);
}

void TaskQueue::DrainWake() {
  if (wakeEvent_) ResetEvent(wakeEvent_);
}

}  // namespace headless
