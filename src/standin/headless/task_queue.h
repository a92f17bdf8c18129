// The renderer thread's queue: tasks posted from any thread, and timers.
//
// A descriptor (eventfd; on Windows an event) becomes readable when another thread posts work, so
// the renderer loop can wait for the channel and for its tasks in one poll (one wait for several
// handles on Windows). Work that the queue's own thread posts needs no wake-up: that thread looks
// at the queue before it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cef_task.h"
#include "standin/core/function_task.h"

namespace headless {

class TaskQueue {
 public:
  using Clock = std::chrono::steady_clock;
  struct TimerHandle {
    Clock::time_point due;
    std::uint64_t sequence = 0;
  };

  TaskQueue();
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

#ifdef _WIN32
  void* wakeEvent() const { return wakeEvent_; }
#else
  int wakeFd() const { return wakeFd_; }
#endif

  // Safe from any thread.
  void Post(CefRefPtr<CefTask> task);
  TimerHandle PostDelayed(CefRefPtr<CefTask> task, std::int64_t delayMs);
  void Cancel(const TimerHandle& timer);

  // Runs the tasks queued before the call, then the timers due by then. Work posted meanwhile
  // waits for the next call. Returns whether anything ran.
  bool RunReady();
  bool HasReady();
  bool HasTimers();
  std::optional<Clock::time_point> NextDue();
  // Drops everything still queued, without running it.
  void Clear();

 private:
  void SignalLocked();
  void DrainWake();
  // With mutex_ held.
  bool TimerDueLocked(Clock::time_point by) const {
    return !timers_.empty() && timers_.begin()->first.first <= by;
  }

#ifdef _WIN32
  void* wakeEvent_ = nullptr;
#else
  int wakeFd_ = -1;
#endif
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::vector<CefRefPtr<CefTask>> queued_;
  std::vector<CefRefPtr<CefTask>> spare_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, CefRefPtr<CefTask>> timers_;
  std::uint64_t nextSequence_ = 1;
  bool signalled_ = false;
};

using engine::MakeTask;

}  // namespace headless
