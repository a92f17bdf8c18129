#include "standin/headless/task_queue.h"

#ifndef _WIN32
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace headless {

// The wake-up on Windows is in task_queue_windows.cc.
#ifndef _WIN32
TaskQueue::TaskQueue() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TaskQueue::~TaskQueue() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void TaskQueue::SignalLocked() {
  if (signalled_ || wakeFd_ < 0 || std::this_thread::get_id() == owner_) return;
  signalled_ = true;
  std::uint64_t one = 1;
  ssize_t written = write(wakeFd_, &one, sizeof one);
  (void)written;
}

void TaskQueue::DrainWake() {
  if (wakeFd_ < 0) return;
  std::uint64_t count = 0;
  ssize_t read = ::read(wakeFd_, &count, sizeof count);
  (void)read;
}
#endif

void TaskQueue::Post(CefRefPtr<CefTask> task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(task));
  SignalLocked();
}

TaskQueue::TimerHandle TaskQueue::PostDelayed(CefRefPtr<CefTask> task, std::int64_t delayMs) {
  TimerHandle handle{Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs)};
  // The handle keeps sequence 0 here. Real timers start at 1, so Cancel finds nothing for it.
  if (!task) return handle;
  std::lock_guard lock(mutex_);
  handle.sequence = nextSequence_++;
  // The sequence breaks ties: timers with equal due times run in the order they were posted.
  timers_.emplace(std::make_pair(handle.due, handle.sequence), std::move(task));
  // A new earliest timer changes how long the loop may sleep.
  if (timers_.begin()->first.second == handle.sequence) SignalLocked();
  return handle;
}

void TaskQueue::Cancel(const TimerHandle& timer) {
  // Declared outside the locked block so that the task is released after unlocking; a destructor
  // that called back into the queue would otherwise deadlock.
  CefRefPtr<CefTask> dropped;
  {
    std::lock_guard lock(mutex_);
    auto found = timers_.find({timer.due, timer.sequence});
    if (found == timers_.end()) return;
    dropped = std::move(found->second);
    timers_.erase(found);
  }
}

bool TaskQueue::RunReady() {
  Clock::time_point now = Clock::now();
  std::vector<CefRefPtr<CefTask>> batch;
  bool timersDue;
  {
    std::lock_guard lock(mutex_);
    // Draining and resetting the flag share Post's lock. Otherwise a post in between could have
    // its wake-up swallowed.
    if (signalled_) {
      DrainWake();
      signalled_ = false;
    }
    batch.swap(queued_);
    queued_.swap(spare_);
    timersDue = TimerDueLocked(now);
  }
  bool ran = !batch.empty();
  if (ran) {
    for (auto& task : batch) {
      CefRefPtr<CefTask> running = std::move(task);
      running->Execute();
    }
    batch.clear();
    // Keeps the storage for the next batch, so a steady stream of tasks allocates nothing.
    std::lock_guard lock(mutex_);
    if (spare_.capacity() < batch.capacity()) spare_.swap(batch);
    // The tasks may have posted timers that are due already.
    timersDue = TimerDueLocked(now);
  }
  if (!timersDue) return ran;

  for (;;) {
    CefRefPtr<CefTask> timer;
    {
      std::lock_guard lock(mutex_);
      // The map is read afresh for each timer, so one cancelled by an earlier task does not run.
      // Because `now` stays fixed, a timer that reposts itself with a positive delay waits for a
      // later call.
      if (!TimerDueLocked(now)) break;
      timer = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
    }
    timer->Execute();
    ran = true;
  }
  return ran;
}

bool TaskQueue::HasReady() {
  std::lock_guard lock(mutex_);
  return !queued_.empty() || TimerDueLocked(Clock::now());
}

bool TaskQueue::HasTimers() {
  std::lock_guard lock(mutex_);
  return !timers_.empty();
}

std::optional<TaskQueue::Clock::time_point> TaskQueue::NextDue() {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

void TaskQueue::Clear() {
  std::vector<CefRefPtr<CefTask>> queued;
  decltype(timers_) timers;
  {
    std::lock_guard lock(mutex_);
    queued.swap(queued_);
    timers.swap(timers_);
  }
}

}  // namespace headless
