// How the renderer's loop waits on Windows, on the channel of wine_channel_peer.pl (which sends
// every frame back, and closes its end on a quit frame) and a task queue: what wakes it, and
// what it has taken in when it returns.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "standin/headless/ipc_loop.h"
#include "standin/headless/task_queue.h"
#include "standin/wire/protocol.h"
#include "wine_peer_channel.h"

namespace headless_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WineLoopWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = test_support::WinePeerChannel();
    ASSERT_TRUE(channel_);
  }

  // Waits, as the loop does, until `done` holds; false if it did not within a few seconds.
  template <typename Done>
  bool WaitUntil(Done done) {
    const auto deadline = Clock::now() + 5s;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      EXPECT_TRUE(headless::WaitForChannelOrTasks(*channel_, tasks_, 1s));
    }
    return true;
  }

  std::unique_ptr<wire::Channel> channel_;
  headless::TaskQueue tasks_;
};

TEST_F(WineLoopWaitTest, WorkPostedFromAnotherThreadEndsTheWait) {
  std::thread poster([this] {
    std::this_thread::sleep_for(50ms);
    tasks_.Post(headless::MakeTask([] {}));
  });
  const auto start = Clock::now();
  EXPECT_TRUE(headless::WaitForChannelOrTasks(*channel_, tasks_, 30s));
  EXPECT_LT(Clock::now() - start, 20s) << "the posted task did not wake the wait";
  poster.join();
  EXPECT_TRUE(tasks_.HasReady());
}

TEST_F(WineLoopWaitTest, AFrameFromThePeerEndsTheWaitAndIsTakenIn) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 7);
  ASSERT_TRUE(channel_->Send({wire::FrameKind::kIdle, args}));
  std::optional<wire::Frame> frame;
  EXPECT_TRUE(WaitUntil([&] { return (frame = channel_->NextFrame()).has_value(); }));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, wire::FrameKind::kIdle);
  EXPECT_EQ(frame->args->GetInt(0), 7);
}

TEST_F(WineLoopWaitTest, WithNothingToDoTheWaitEndsAtTheNextTimer) {
  const auto start = Clock::now();
  EXPECT_TRUE(headless::WaitForChannelOrTasks(*channel_, tasks_, 200ms));
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_FALSE(channel_->NextFrame());
  EXPECT_FALSE(channel_->Closed());
}

TEST_F(WineLoopWaitTest, TheEndOfTheStreamEndsTheWaitAndClosesTheChannel) {
  ASSERT_TRUE(channel_->Send({wire::FrameKind::kQuit, nullptr}));
  EXPECT_TRUE(WaitUntil([&] { return channel_->Closed(); }));
}

}  // namespace
}  // namespace headless_test
