#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "standin/wire/protocol.h"
#include "wire_bytes.h"

namespace {

using wire::Channel;
using wire::Frame;
using wire::FrameKind;

Frame Idle(int request, std::size_t padding = 0) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  if (padding) args->SetString(1, std::string(padding, 'p'));
  return {FrameKind::kIdle, args};
}

class ChannelTest : public testing::Test {
 protected:
  ChannelTest() {
    // A send to a peer that is gone must fail, not end the process.
    std::signal(SIGPIPE, SIG_DFL);
    int fds[2];
    EXPECT_TRUE(wire::MakeSocketPair(fds));
    browser_ = std::make_unique<Channel>(fds[0]);
    // Bounded as a renderer's channel is, only lower, so that every test here also shows that
    // the bound stops no peer that reads while it writes.
    renderer_ = std::make_unique<Channel>(fds[1], kRendererInputBound);
  }

  static constexpr std::size_t kRendererInputBound = 256 << 10;

  std::unique_ptr<Channel> browser_;
  std::unique_ptr<Channel> renderer_;
};

TEST_F(ChannelTest, CarriesFramesBothWays) {
  ASSERT_TRUE(browser_->Send(Idle(1)));
  ASSERT_TRUE(renderer_->Send({FrameKind::kReady, nullptr}));
  std::optional<Frame> atRenderer = renderer_->Receive(1000);
  std::optional<Frame> atBrowser = browser_->Receive(1000);
  ASSERT_TRUE(atRenderer && atBrowser);
  EXPECT_EQ(atRenderer->kind, FrameKind::kIdle);
  EXPECT_EQ(atRenderer->args->GetInt(0), 1);
  EXPECT_EQ(atBrowser->kind, FrameKind::kReady);
  EXPECT_FALSE(browser_->Receive(0));
  EXPECT_FALSE(browser_->Closed());
}

TEST_F(ChannelTest, FrameLargerThanTheSocketBufferArrivesWhole) {
  std::thread sender([&] { EXPECT_TRUE(browser_->Send(Idle(9, 4 << 20))); });
  std::optional<Frame> frame = renderer_->Receive(5000);
  sender.join();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->args->GetString(1).length(), std::size_t{4} << 20);
}

TEST_F(ChannelTest, ClosedPeerEndsTheChannelWithoutASignal) {
  ASSERT_TRUE(browser_->Send(Idle(5)));
  browser_.reset();
  std::optional<Frame> last = renderer_->Receive(1000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->args->GetInt(0), 5);
  EXPECT_FALSE(renderer_->Receive(1000));
  EXPECT_TRUE(renderer_->Closed());
  EXPECT_FALSE(renderer_->Send(Idle(6)));
  EXPECT_FALSE(renderer_->Send(Idle(7, 1 << 20)));
}

TEST_F(ChannelTest, MalformedFrameIsDroppedAndLaterFramesArrive) {
  const std::string garbage = WireBytes().Byte(250).U32(0).Framed();
  const std::string good = wire::EncodeFrame(Idle(8));
  const std::string bytes = garbage + good;
  ASSERT_EQ(write(browser_->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  EXPECT_FALSE(renderer_->Receive(1000));
  std::optional<Frame> frame = renderer_->Receive(1000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->args->GetInt(0), 8);
  EXPECT_FALSE(renderer_->Closed());
}

// A frame the peer had not finished when its stream ended is reported as any malformed frame
// is, after the whole frames before it.
TEST_F(ChannelTest, FrameCutShortByTheEndOfTheStreamIsReported) {
  const std::string whole = wire::EncodeFrame(Idle(3));
  const std::string cut = wire::EncodeFrame(Idle(4, 100));
  ASSERT_EQ(cut.size(), 119u);
  struct Case {
    const char* what;
    std::size_t kept;
    const char* reported;
  };
  const Case cases[] = {
      {"part of the length", 2, "(2 bytes)"},
      {"the length and part of the payload", 20, "(20 of 119 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_TRUE(wire::MakeSocketPair(fds));
    Channel receiver(fds[1]);
    const std::string bytes = whole + cut.substr(0, c.kept);
    ASSERT_EQ(write(fds[0], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fds[0]);
    testing::internal::CaptureStderr();
    std::optional<Frame> first = receiver.Receive(1000);
    std::optional<Frame> after = receiver.Receive(1000);
    const std::string reported = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->args->GetInt(0), 3);
    EXPECT_FALSE(after);
    EXPECT_TRUE(receiver.Closed());
    EXPECT_NE(reported.find(
                  "tessaly: channel: dropped a frame cut short by the end of the stream " +
                  std::string(c.reported)),
              std::string::npos)
        << reported;
  }
}

TEST_F(ChannelTest, LengthPastTheLimitClosesTheChannel) {
  const std::string bytes = WireBytes().U32(wire::kMaxFrameBytes + 1).str();
  ASSERT_EQ(write(browser_->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  EXPECT_FALSE(renderer_->Receive(1000));
  EXPECT_TRUE(renderer_->Closed());
}

// Once an over-long length has ended the reading, nothing read can make the peer read again: a
// send to a peer that never reads is reported and ends the channel instead of retrying for good.
TEST_F(ChannelTest, ASendAfterTheReadingBrokeGivesUpOnAPeerThatNeverReads) {
  // A send that retries for good ends the test program instead of hanging the suite.
  alarm(30);
  const std::string bytes = WireBytes().U32(wire::kMaxFrameBytes + 1).str();
  ASSERT_EQ(write(browser_->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(renderer_->Receive(1000));
  ASSERT_TRUE(renderer_->Closed());
  const auto start = std::chrono::steady_clock::now();
  const bool sent = renderer_->Send(Idle(2, 16 << 20));
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(sent);
  EXPECT_GE(waited, wire::kUnreadPeerGrace);
  EXPECT_LT(waited, wire::kUnreadPeerGrace + std::chrono::seconds(5));
  EXPECT_NE(reported.find("past the limit"), std::string::npos) << reported;
  EXPECT_NE(reported.find("read nothing of what this side sends"), std::string::npos) << reported;
  EXPECT_FALSE(renderer_->Send(Idle(3))) << "the channel is over both ways";
  alarm(0);
}

TEST_F(ChannelTest, EventLoopReadsWhatHasArrived) {
  const std::string bytes =
      wire::EncodeFrame(Idle(1)) + WireBytes().Byte(250).Framed() + wire::EncodeFrame(Idle(2));
  ASSERT_EQ(write(browser_->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  EXPECT_TRUE(renderer_->ReadAvailable());
  std::optional<Frame> first = renderer_->NextFrame();
  std::optional<Frame> second = renderer_->NextFrame();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->args->GetInt(0), 1);
  EXPECT_EQ(second->args->GetInt(0), 2);
  EXPECT_FALSE(renderer_->NextFrame());
  EXPECT_TRUE(renderer_->ReadAvailable());

  browser_.reset();
  EXPECT_FALSE(renderer_->ReadAvailable());
  EXPECT_TRUE(renderer_->Closed());
}

// Both sides send far more than the sockets hold before either reads, one frame at a time or
// held in a batch: each send takes in the other side's frames while it waits, so neither blocks
// for good.
TEST_F(ChannelTest, SidesThatBothSendALotDoNotBlockEachOther) {
  constexpr int kFrames = 2000;
  for (const bool batched : {false, true}) {
    const auto sendThenReceive = [batched](Channel& channel, int* received) {
      std::optional<Channel::SendBatch> batch;
      if (batched) batch.emplace(channel);
      for (int i = 0; i < kFrames; ++i) {
        if (!channel.Send(Idle(i, 1000))) return;
      }
      while (*received < kFrames) {
        std::optional<Frame> frame = channel.Receive(5000);
        if (!frame || frame->args->GetInt(0) != *received) return;
        ++*received;
      }
    };
    int atBrowser = 0, atRenderer = 0;
    std::thread browserSide(sendThenReceive, std::ref(*browser_), &atBrowser);
    std::thread rendererSide(sendThenReceive, std::ref(*renderer_), &atRenderer);
    browserSide.join();
    rendererSide.join();
    EXPECT_EQ(atBrowser, kFrames) << (batched ? "batched" : "one at a time");
    EXPECT_EQ(atRenderer, kFrames) << (batched ? "batched" : "one at a time");
  }
}

// A peer that writes without end and never reads: a send that waits for it takes in no more
// than the bound (and what the sockets hold), then the channel reports the peer and ends, and
// the send fails instead of waiting for good.
TEST_F(ChannelTest, PeerThatWritesWithoutReadingIsEndedPastTheBound) {
  constexpr std::size_t kFlood = 64 << 20;
  std::size_t written = 0;
  std::thread flood([&] {
    const std::string frame = wire::EncodeFrame(Idle(1, 64 << 10));
    while (written < kFlood) {
      const ssize_t count = send(browser_->fd(), frame.data(), frame.size(), MSG_NOSIGNAL);
      if (count <= 0) return;
      written += static_cast<std::size_t>(count);
    }
  });
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const bool sent = renderer_->Send(Idle(2, 16 << 20));
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string reported = testing::internal::GetCapturedStderr();
  flood.join();
  EXPECT_FALSE(sent);
  EXPECT_TRUE(renderer_->Closed());
  EXPECT_FALSE(renderer_->NextFrame()) << "what the peer sent is dropped";
  EXPECT_GE(waited, wire::kUnreadPeerGrace);
  EXPECT_LT(waited, wire::kUnreadPeerGrace + std::chrono::seconds(5));
  EXPECT_LT(written, kRendererInputBound + (8 << 20)) << "taken in while the send waited";
  EXPECT_NE(reported.find("read nothing of what this side sends"), std::string::npos) << reported;
}

TEST_F(ChannelTest, SendsFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) browser_->Send(Idle(t * kPerThread + i, 3000));
    });
  }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  while (received < kThreads * kPerThread) {
    std::optional<Frame> frame = renderer_->Receive(5000);
    ASSERT_TRUE(frame);
    const int id = frame->args->GetInt(0);
    const int thread = id / kPerThread;
    EXPECT_EQ(id % kPerThread, next[thread]++);
    EXPECT_EQ(frame->args->GetString(1).length(), 3000u);
    ++received;
  }
  for (std::thread& sender : senders) sender.join();
}

// A batch holds what its thread sends; a send from another thread, or one that must leave at
// once, writes what is held before its own frame, so the peer sees the frames in the order
// they were sent.
TEST_F(ChannelTest, BatchedFramesKeepTheirOrderWithSendsThatLeaveAtOnce) {
  {
    Channel::SendBatch batch(*browser_);
    ASSERT_TRUE(browser_->Send(Idle(1)));
    ASSERT_TRUE(browser_->Send(Idle(2, 100 << 10)));
    std::thread other([&] { EXPECT_TRUE(browser_->Send(Idle(3))); });
    other.join();
    ASSERT_TRUE(browser_->Send(Idle(4)));
    ASSERT_TRUE(browser_->SendNow(Idle(5)));
    {
      Channel::SendBatch inner(*browser_);
      ASSERT_TRUE(browser_->Send(Idle(6)));
    }
    ASSERT_TRUE(browser_->Send(Idle(7)));
  }
  ASSERT_TRUE(browser_->Send(Idle(8)));
  for (int expected = 1; expected <= 8; ++expected) {
    std::optional<Frame> frame = renderer_->Receive(5000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->args->GetInt(0), expected);
  }
}

// A page script that never returns keeps its batch open for good; what it sent still arrives,
// the first frame at once and those held after it in time.
TEST_F(ChannelTest, HeldFramesArriveWhileTheirBatchStaysOpen) {
  Channel::SendBatch batch(*browser_);
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(browser_->Send(Idle(i)));
  for (int expected = 1; expected <= 3; ++expected) {
    std::optional<Frame> frame = renderer_->Receive(5000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->args->GetInt(0), expected);
  }
}

// A side that holds its question and then waits for the answer gets it.
TEST_F(ChannelTest, AnswersArriveToQuestionsHeldInABatch) {
  std::thread echo([&] {
    for (int i = 0; i < 100; ++i) {
      std::optional<Frame> frame = renderer_->Receive(5000);
      if (!frame || !renderer_->Send(*frame)) return;
    }
  });
  Channel::SendBatch batch(*browser_);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(browser_->Send(Idle(i)));
    std::optional<Frame> answer = browser_->Receive(5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->args->GetInt(0), i);
  }
  echo.join();
}

}  // namespace
