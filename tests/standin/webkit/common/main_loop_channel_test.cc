/*
 * Drives a MainLoopChannel over a real socket pair, with a plain wire::Channel as its peer, and
 * checks what crosses in each direction and how the end of the connection shows. Every frame
 * carries a request number, so a list of numbers reveals loss, repetition and wrong order at once.
 * Frames from the peer land in events_ as RunUntil turns the default GLib context on the test's
 * thread, while frames to the peer are read with timed receives. Where a send may fill the socket,
 * a second thread has to be reading the peer already.
 */
#include "standin/webkit/common/main_loop_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using webkit_common::MainLoopChannel;
using wire::FrameKind;

CefRefPtr<CefListValue> Request(int request, std::size_t padding = 0) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  if (padding) args->SetString(1, std::string(padding, 'p'));
  return args;
}

// Turns the main loop until `done`, for up to `limit`; false when it never was.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds under any
  // limit. A condition that is never true turns this into a way to run the loop for a fixed time.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE keeps the iteration from blocking, which could overrun the limit; the short sleep
    // avoids spinning when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// What the channel hands out, as lines: "frame N" for each frame's request, "closed".
class MainLoopChannelTest : public testing::Test {
 protected:
  MainLoopChannelTest()
      : channel_(std::make_unique<MainLoopChannel>(
            [this](wire::Frame& frame) {
              events_.push_back("frame " + std::to_string(frame.args->GetInt(0)));
            },
            [this] { events_.push_back("closed"); }, G_PRIORITY_DEFAULT)) {}

  // The channel attached to one end of a socket pair; the other end, read plainly, is returned.
  std::unique_ptr<wire::Channel> Connect() {
    int fds[2];
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(wire::MakeSocketPair(fds));
    EXPECT_TRUE(channel_->Attach(fds[0]));
    return std::make_unique<wire::Channel>(fds[1]);
  }

  // Gives up at the first receive that yields no frame, so a lost frame shows as a short list
  // instead of a hang.
  static std::vector<int> Requests(wire::Channel& peer, std::size_t count) {
    std::vector<int> requests;
    while (requests.size() < count) {
      std::optional<wire::Frame> frame = peer.Receive(5000);
      if (!frame) break;
      requests.push_back(frame->args->GetInt(0));
    }
    return requests;
  }

  // Declared before channel_ and so destroyed after it: the handlers write here for as long as the
  // channel exists.
  std::vector<std::string> events_;
  std::unique_ptr<MainLoopChannel> channel_;
};

TEST_F(MainLoopChannelTest, WhatIsSentBeforeTheDescriptorGoesOutInOrderOnceItComes) {
  for (int request : {1, 2, 3}) EXPECT_TRUE(channel_->Send(FrameKind::kIdle, Request(request)));
  EXPECT_FALSE(channel_->Attached());

  std::unique_ptr<wire::Channel> peer = Connect();

  EXPECT_EQ(Requests(*peer, 3), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(channel_->Send(FrameKind::kIdle, Request(4)));
  EXPECT_EQ(Requests(*peer, 1), std::vector<int>{4});
}

TEST_F(MainLoopChannelTest, NoMoreThanTheBoundWaitsForTheDescriptor) {
  const int bound = static_cast<int>(MainLoopChannel::kMaxWaitingFrames);
  for (int request = 1; request <= bound; ++request) {
    ASSERT_TRUE(channel_->Send(FrameKind::kIdle, Request(request)));
  }
  // The refused frame must not be queued either: the peer later gets exactly `bound` frames, the
  // last numbered `bound`, and then nothing.
  EXPECT_FALSE(channel_->Send(FrameKind::kIdle, Request(bound + 1)));

  int fds[2];
  ASSERT_TRUE(wire::MakeSocketPair(fds));
  wire::Channel peer(fds[1]);
  // Read while the waiting frames are written: together they may not fit the socket.
  auto received = std::async(std::launch::async, [&] {
    std::vector<int> requests = Requests(peer, static_cast<std::size_t>(bound));
    return std::make_pair(requests, peer.Receive(100).has_value());
  });
  ASSERT_TRUE(channel_->Attach(fds[0]));
  auto [requests, more] = received.get();

  ASSERT_EQ(requests.size(), static_cast<std::size_t>(bound));
  EXPECT_EQ(requests.front(), 1);
  EXPECT_EQ(requests.back(), bound);
  EXPECT_FALSE(more);
}

TEST_F(MainLoopChannelTest, FramesReachTheHandlerAndTheEndIsReportedAfterThem) {
  std::unique_ptr<wire::Channel> peer = Connect();
  ASSERT_TRUE(peer->Send(wire::Frame{FrameKind::kIdle, Request(1)}));
  ASSERT_TRUE(peer->Send(wire::Frame{FrameKind::kIdle, Request(2)}));
  // Closes the peer's end while both frames are still unread, so the end must not overtake or
  // discard them.
  peer.reset();

  ASSERT_TRUE(RunUntil([&] { return channel_->Closed(); }));

  EXPECT_EQ(events_, (std::vector<std::string>{"frame 1", "frame 2", "closed"}));
  EXPECT_FALSE(channel_->Send(FrameKind::kIdle, Request(3)));
}

TEST_F(MainLoopChannelTest, AfterCloseThePeerSeesTheEndAndNothingIsReadSentOrReported) {
  std::unique_ptr<wire::Channel> peer = Connect();
  ASSERT_TRUE(channel_->Send(FrameKind::kIdleDone, Request(1)));
  channel_->Close();
  // The socket goes at once, so the peer learns of the close without waiting for this object:
  // what was sent before it arrives, then the end.
  const std::optional<wire::Frame> before = peer->Receive(1000);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->kind, FrameKind::kIdleDone);
  EXPECT_FALSE(peer->Receive(1000));
  EXPECT_TRUE(peer->Closed());
  peer.reset();

  // Gives a stray callback time to show up. Closing from this side must not call the closed
  // handler, unlike a hang-up by the peer.
  RunUntil([] { return false; }, std::chrono::milliseconds(100));

  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(channel_->Closed());
  EXPECT_FALSE(channel_->Send(FrameKind::kIdle, Request(2)));
}

TEST_F(MainLoopChannelTest, ASecondDescriptorIsRefusedAndClosed) {
  std::unique_ptr<wire::Channel> peer = Connect();
  int fds[2];
  ASSERT_TRUE(wire::MakeSocketPair(fds));

  // The channel owns the descriptor even when it refuses it: the test never closes fds[0], yet its
  // other end must see the end.
  EXPECT_FALSE(channel_->Attach(fds[0]));

  wire::Channel second(fds[1]);
  EXPECT_FALSE(second.Receive(1000).has_value());
  EXPECT_TRUE(second.Closed());
  EXPECT_TRUE(channel_->Send(FrameKind::kIdle, Request(1)));
  EXPECT_EQ(Requests(*peer, 1), std::vector<int>{1});
}

TEST_F(MainLoopChannelTest, AHandlerMayDestroyTheChannel) {
  channel_ = std::make_unique<MainLoopChannel>(
      [this](wire::Frame& frame) {
        events_.push_back("frame " + std::to_string(frame.args->GetInt(0)));
        // Destroys the channel while its own callback is still running, so it must not touch its
        // members once the handler returns. The event is recorded first because the reset may
        // destroy this closure too.
        channel_.reset();
      },
      [this] { events_.push_back("closed"); }, G_PRIORITY_DEFAULT);
  int fds[2];
  ASSERT_TRUE(wire::MakeSocketPair(fds));
  ASSERT_TRUE(channel_->Attach(fds[0]));
  wire::Channel other(fds[1]);
  ASSERT_TRUE(other.Send(wire::Frame{FrameKind::kIdle, Request(1)}));
  // Already waiting when the first frame's handler destroys the channel, so it must be dropped,
  // and no "closed" may follow.
  ASSERT_TRUE(other.Send(wire::Frame{FrameKind::kIdle, Request(2)}));

  ASSERT_TRUE(RunUntil([&] { return !channel_; }));
  RunUntil([] { return false; }, std::chrono::milliseconds(50));

  EXPECT_EQ(events_, std::vector<std::string>{"frame 1"});
}

// A send that waits for the peer to read takes in what the peer sent meanwhile, so the socket
// is not readable again for those frames: they must still reach the handler.
TEST_F(MainLoopChannelTest, FramesTakenInWhileSendingReachTheHandlerWithoutMoreInput) {
  std::unique_ptr<wire::Channel> peer = Connect();
  for (int request : {1, 2, 3}) {
    ASSERT_TRUE(peer->Send(wire::Frame{FrameKind::kIdle, Request(request)}));
  }
  // 8 << 20 is 8,388,608 characters of padding, so the send cannot finish until the peer reads.
  constexpr std::size_t kLargerThanTheSocket = 8 << 20;
  auto read = std::async(std::launch::async, [&] { return Requests(*peer, 1); });

  // The loop has not turned since the peer sent its three frames, so they are still undelivered
  // when this send begins.
  EXPECT_TRUE(channel_->Send(FrameKind::kIdle, Request(10, kLargerThanTheSocket)));
  EXPECT_EQ(read.get(), std::vector<int>{10});

  // The peer stays open and sends nothing more, so neither new input nor a hang-up can prompt the
  // delivery.
  EXPECT_TRUE(RunUntil([&] { return events_.size() == 3; }, std::chrono::seconds(2)));
  EXPECT_EQ(events_, (std::vector<std::string>{"frame 1", "frame 2", "frame 3"}));
}

}  // namespace
