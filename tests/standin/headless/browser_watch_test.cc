// The watch that ends a renderer whose browser process has gone while a page kept it busy.
#include "standin/headless/browser_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "standin/wire/protocol.h"

namespace headless_test {
namespace {

using namespace std::chrono_literals;

// Gives each test its own socket pair: fds_[0] plays the browser process and fds_[1] is the end
// being watched.
class BrowserWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(wire::MakeSocketPair(fds_)); }
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }

  void CloseBrowserEnd() {
    close(fds_[0]);
    // Marks the descriptor as closed so that TearDown does not close the same number twice.
    fds_[0] = -1;
  }

  int fds_[2] = {-1, -1};
  std::promise<void> gone_;
};

TEST_F(BrowserWatchTest, ActsOnceTheBrowserProcessHasClosedItsEndAndTheGraceHasPassed) {
  headless::BrowserWatch watch(fds_[1], 50ms, [this] { gone_.set_value(); });
  std::future<void> gone = gone_.get_future();
  EXPECT_EQ(gone.wait_for(200ms), std::future_status::timeout)
      << "the browser process is still there";
  // Taken before the close, so the measured time cannot come out shorter than the real grace.
  const auto closed = std::chrono::steady_clock::now();
  CloseBrowserEnd();
  ASSERT_EQ(gone.wait_for(5s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - closed, 50ms);
}

TEST_F(BrowserWatchTest, DataFromTheBrowserProcessIsNoReasonToAct) {
  headless::BrowserWatch watch(fds_[1], 10ms, [this] { gone_.set_value(); });
  // The bytes stay unread, so the socket is readable the whole time; only a closed peer may count
  // as gone.
  ASSERT_EQ(write(fds_[0], "frames", 6), 6);
  EXPECT_EQ(gone_.get_future().wait_for(200ms), std::future_status::timeout);
}

TEST_F(BrowserWatchTest, ARendererThatEndsWithinTheGraceIsLeftAlone) {
  bool acted = false;
  {
    // The watch is destroyed about 50 ms into a grace of ten seconds, so its action must not run.
    headless::BrowserWatch watch(fds_[1], 10s, [&acted] { acted = true; });
    CloseBrowserEnd();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(acted);
}

}  // namespace
}  // namespace headless_test
