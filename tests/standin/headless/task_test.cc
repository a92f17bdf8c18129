// Tasks posted to the renderer thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/cef_task.h"
#include "standin/headless/in_process.h"
#include "standin/headless/task_queue.h"
#include "test_app.h"

namespace headless_test {
namespace {

TEST(TaskTest, TasksRunInOrderAfterTheCurrentWorkAndFromOtherThreads) {
  CefRefPtr<TestApp> app = new TestApp();
  headless::InProcessRenderer renderer(app);
  std::vector<std::string> order;
  EXPECT_TRUE(CefCurrentlyOn(TID_RENDERER));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  // A post to TID_IO is refused with a false return even while a renderer exists, so a caller
  // can't count on a task running unless the result is true.
  EXPECT_FALSE(CefPostTask(TID_IO, headless::MakeTask([] {})));

  ASSERT_TRUE(CefPostTask(TID_RENDERER, headless::MakeTask([&] {
                            order.push_back("first");
                            // Posted while the queue is being drained, so it goes behind the tasks
                            // already waiting: it runs after "second" and "from a thread", not in
                            // place between "first" and "first done".
                            CefPostTask(TID_RENDERER, headless::MakeTask([&] {
                                          order.push_back("posted by first");
                                        }));
                            order.push_back("first done");
                          })));
  ASSERT_TRUE(CefPostTask(TID_RENDERER, headless::MakeTask([&] { order.push_back("second"); })));
  // Starts as true so that the EXPECT_FALSE below passes only if the other thread really made its
  // check.
  bool onRendererThread = true;
  std::thread other([&] {
    onRendererThread = CefCurrentlyOn(TID_RENDERER);
    CefPostTask(TID_RENDERER, headless::MakeTask([&] { order.push_back("from a thread"); }));
  });
  // The join puts the thread's task in the queue before the drain starts, which fixes its place in
  // the expected order, and makes it sound to read both captured variables here.
  other.join();
  EXPECT_FALSE(onRendererThread);
  EXPECT_TRUE(order.empty());
  renderer.RunUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "first done", "second", "from a thread",
                                             "posted by first"}));

  ASSERT_TRUE(
      CefPostDelayedTask(TID_RENDERER, headless::MakeTask([&] { order.push_back("delayed"); }), 5));
  // RunUntilIdle does not wait for a timer that is not yet due, so the count stays at 5;
  // RunUntilTimersDone does wait, with 2000 as its bound.
  renderer.RunUntilIdle();
  EXPECT_EQ(order.size(), 5u);
  EXPECT_TRUE(renderer.RunUntilTimersDone(2000));
  EXPECT_EQ(order.back(), "delayed");
}

TEST(TaskTest, NothingIsPostedWithoutARenderer) {
  EXPECT_FALSE(CefPostTask(TID_RENDERER, headless::MakeTask([] {})));
  EXPECT_FALSE(CefCurrentlyOn(TID_RENDERER));
}

TEST(TaskTest, CancelledTimersDoNotRun) {
  headless::TaskQueue queue;
  int ran = 0;
  // Both timers have a delay of 0, so both would be due in RunReady. The amounts tell them apart:
  // 10 means that just the second ran, 11 that both did, 1 that the wrong one was cancelled.
  headless::TaskQueue::TimerHandle handle =
      queue.PostDelayed(headless::MakeTask([&] { ++ran; }), 0);
  queue.PostDelayed(headless::MakeTask([&] { ran += 10; }), 0);
  queue.Cancel(handle);
  EXPECT_TRUE(queue.RunReady());
  EXPECT_EQ(ran, 10);
  EXPECT_FALSE(queue.HasTimers());
}

}  // namespace
}  // namespace headless_test
