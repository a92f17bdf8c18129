// The watch that ends a renderer whose browser process has gone while a page kept it busy, on
// the Windows channel: run under wine_channel_peer.pl, which closes its end on a quit frame.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "standin/headless/browser_watch.h"
#include "standin/wire/protocol.h"
#include "wine_peer_channel.h"

namespace headless_test {
namespace {

using namespace std::chrono_literals;

class WineBrowserWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = test_support::WinePeerChannel();
    ASSERT_TRUE(channel_);
  }

  void BrowserProcessGoes() { ASSERT_TRUE(channel_->Send({wire::FrameKind::kQuit, nullptr})); }

  std::unique_ptr<wire::Channel> channel_;
  std::promise<void> gone_;
};

TEST_F(WineBrowserWatchTest, ActsOnceTheBrowserProcessHasClosedItsEndAndTheGraceHasPassed) {
  headless::BrowserWatch watch(channel_->PeerGoneEvent(), 50ms, [this] { gone_.set_value(); });
  std::future<void> gone = gone_.get_future();
  EXPECT_EQ(gone.wait_for(200ms), std::future_status::timeout)
      << "the browser process is still there";
  const auto closed = std::chrono::steady_clock::now();
  BrowserProcessGoes();
  ASSERT_EQ(gone.wait_for(5s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - closed, 50ms);
}

// The peer sends every frame back: input keeps arriving, and no one takes it.
TEST_F(WineBrowserWatchTest, DataFromTheBrowserProcessIsNoReasonToAct) {
  headless::BrowserWatch watch(channel_->PeerGoneEvent(), 10ms, [this] { gone_.set_value(); });
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 1);
  ASSERT_TRUE(channel_->Send({wire::FrameKind::kIdle, args}));
  EXPECT_EQ(gone_.get_future().wait_for(200ms), std::future_status::timeout);
}

TEST_F(WineBrowserWatchTest, ARendererThatEndsWithinTheGraceIsLeftAlone) {
  bool acted = false;
  {
    headless::BrowserWatch watch(channel_->PeerGoneEvent(), 10s, [&acted] { acted = true; });
    BrowserProcessGoes();
    ASSERT_FALSE(channel_->Receive(5000));
    ASSERT_TRUE(channel_->Closed());
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(acted);
}

}  // namespace
}  // namespace headless_test
