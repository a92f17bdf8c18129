// The queue's wake-up, which the renderer loop waits on beside its channel: signalled by work
// from other threads and by a new earliest timer, and until the owner has taken the work.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

#include <string>
#include <thread>
#include <vector>

#include "standin/headless/task_queue.h"

namespace headless_test {
namespace {

using headless::MakeTask;
using headless::TaskQueue;

// Whether the wake-up is signalled within `ms`; a wait does not take the signal.
bool Woken(const TaskQueue& queue, int ms) {
#ifdef _WIN32
  return WaitForSingleObject(static_cast<HANDLE>(queue.wakeEvent()), ms) == WAIT_OBJECT_0;
#else
  pollfd wake{queue.wakeFd(), POLLIN, 0};
  return poll(&wake, 1, ms) == 1;
#endif
}

void FromAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

TEST(TaskQueueWakeTest, WorkFromAnotherThreadWakesTheOwnerUntilItIsTaken) {
  TaskQueue queue;
  std::vector<std::string> ran;
  EXPECT_FALSE(Woken(queue, 0));
  FromAnotherThread([&] {
    queue.Post(MakeTask([&] { ran.push_back("one"); }));
    queue.Post(MakeTask([&] { ran.push_back("two"); }));
  });
  EXPECT_TRUE(Woken(queue, 5000));
  EXPECT_TRUE(Woken(queue, 0));
  EXPECT_TRUE(queue.RunReady());
  EXPECT_EQ(ran, (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(Woken(queue, 0));
  EXPECT_FALSE(queue.RunReady());
}

TEST(TaskQueueWakeTest, TheOwnersOwnWorkNeedsNoWakeUp) {
  TaskQueue queue;
  int ran = 0;
  queue.Post(MakeTask([&] { ++ran; }));
  queue.PostDelayed(MakeTask([&] { ++ran; }), 60000);
  EXPECT_FALSE(Woken(queue, 0));
  EXPECT_TRUE(queue.HasReady());
  EXPECT_TRUE(queue.RunReady());
  EXPECT_EQ(ran, 1);
}

// Only a timer that comes before every other changes how long the loop may sleep.
TEST(TaskQueueWakeTest, OnlyANewEarliestTimerWakesTheOwner) {
  TaskQueue queue;
  FromAnotherThread([&] { queue.PostDelayed(MakeTask([] {}), 60000); });
  EXPECT_TRUE(Woken(queue, 5000));
  EXPECT_FALSE(queue.RunReady());
  EXPECT_FALSE(Woken(queue, 0));

  FromAnotherThread([&] { queue.PostDelayed(MakeTask([] {}), 120000); });
  EXPECT_FALSE(Woken(queue, 0));
  FromAnotherThread([&] { queue.PostDelayed(MakeTask([] {}), 30000); });
  EXPECT_TRUE(Woken(queue, 5000));
}

}  // namespace
}  // namespace headless_test
