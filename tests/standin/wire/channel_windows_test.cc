// The channel on the handle that Wine makes of an inherited descriptor, against a Linux peer
// (wine_channel_peer.pl) that sends every frame back and closes its end on a quit frame.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "standin/wire/protocol.h"
#include "wine_peer_channel.h"

namespace {

using wire::Channel;
using wire::Frame;
using wire::FrameKind;

Frame Idle(int request, std::string padding = {}) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, request);
  if (!padding.empty()) args->SetString(1, padding);
  return {FrameKind::kIdle, args};
}

TEST(WineChannelTest, FramesComeBackWholeWhateverTheirSize) {
  std::unique_ptr<Channel> channel = test_support::WinePeerChannel();
  ASSERT_TRUE(channel);
  // Up to many times what the socket holds, so that both ends write while the other's reads
  // wait: the channel must take in the echo while its own write is still going.
  const std::string cases[] = {"", "caf\xc3\xa9 \xe2\x98\x83", std::string(70000, 'x'),
                               std::string(8 << 20, 'y')};
  int request = 0;
  for (const std::string& padding : cases) {
    SCOPED_TRACE(padding.size());
    const Frame sent = Idle(++request, padding);
    ASSERT_TRUE(channel->Send(sent));
    std::optional<Frame> back = channel->Receive(20000);
    ASSERT_TRUE(back);
    EXPECT_EQ(wire::EncodeFrame(*back), wire::EncodeFrame(sent));
  }
  EXPECT_FALSE(channel->Receive(50));
  EXPECT_FALSE(channel->Closed());
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(channel->PeerGoneEvent()), 0), WAIT_TIMEOUT);
}

TEST(WineChannelTest, BatchedFramesKeepTheirOrder) {
  std::unique_ptr<Channel> channel = test_support::WinePeerChannel();
  ASSERT_TRUE(channel);
  {
    Channel::SendBatch batch(*channel);
    for (int request = 1; request <= 300; ++request) ASSERT_TRUE(channel->Send(Idle(request)));
  }
  for (int request = 1; request <= 300; ++request) {
    std::optional<Frame> back = channel->Receive(5000);
    ASSERT_TRUE(back) << request;
    EXPECT_EQ(back->args->GetInt(0), request);
  }
}

// An event loop waits for the input event, then takes every whole frame.
TEST(WineChannelTest, InputEventWakesALoopForEveryArrival) {
  std::unique_ptr<Channel> channel = test_support::WinePeerChannel();
  ASSERT_TRUE(channel);
  for (int request = 1; request <= 3; ++request) {
    ASSERT_TRUE(channel->Send(Idle(request)));
    std::optional<Frame> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!frame && std::chrono::steady_clock::now() < deadline) {
      ASSERT_NE(WaitForSingleObject(static_cast<HANDLE>(channel->InputEvent()), 5000),
                WAIT_TIMEOUT);
      ASSERT_TRUE(channel->ReadAvailable());
      frame = channel->NextFrame();
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->args->GetInt(0), request);
    EXPECT_FALSE(channel->NextFrame());
  }
}

// The end of the stream wakes a waiting loop too, and the loop then sees it.
TEST(WineChannelTest, InputEventWakesALoopWhenThePeerCloses) {
  std::unique_ptr<Channel> channel = test_support::WinePeerChannel();
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->Send({FrameKind::kQuit, nullptr}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool open = true;
  while (open && std::chrono::steady_clock::now() < deadline) {
    ASSERT_NE(WaitForSingleObject(static_cast<HANDLE>(channel->InputEvent()), 5000), WAIT_TIMEOUT);
    open = channel->ReadAvailable();
    EXPECT_FALSE(channel->NextFrame());
  }
  EXPECT_FALSE(open);
  EXPECT_TRUE(channel->Closed());
}

// Paused at its bound, the reading thread goes on once the frames waiting are taken; nothing it
// had read is lost.
TEST(WineChannelTest, InputPastTheBoundWaitsAndArrivesWhole) {
  std::unique_ptr<Channel> channel = test_support::WinePeerChannel(16 << 10);
  ASSERT_TRUE(channel);
  for (int request = 1; request <= 4; ++request) {
    ASSERT_TRUE(channel->Send(Idle(request, std::string(32 << 10, 'a' + request))));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int request = 1; request <= 4; ++request) {
    std::optional<Frame> back = channel->Receive(5000);
    ASSERT_TRUE(back) << request;
    EXPECT_EQ(back->args->GetInt(0), request);
    EXPECT_EQ(back->args->GetString(1).ToString(), std::string(32 << 10, 'a' + request));
  }
}

TEST(WineChannelTest, PeerThatClosesEndsTheChannel) {
  std::unique_ptr<Channel> channel = test_support::WinePeerChannel();
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->Send(Idle(1)));
  ASSERT_TRUE(channel->Send({FrameKind::kQuit, nullptr}));
  std::optional<Frame> echoed = channel->Receive(5000);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->args->GetInt(0), 1);
  EXPECT_FALSE(channel->Receive(5000));
  EXPECT_TRUE(channel->Closed());
  EXPECT_FALSE(channel->ReadAvailable());
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(channel->PeerGoneEvent()), 0), WAIT_OBJECT_0);
  // The peer's end is gone: a send fails, and says so, rather than ending the process.
  bool sent = true;
  for (int attempt = 0; attempt < 10 && sent; ++attempt) sent = channel->Send(Idle(2));
  EXPECT_FALSE(sent);
}

TEST(WineChannelTest, SwitchValueMustNameAnOpenSocket) {
  struct Case {
    const char* value;
    const char* problem;
  };
  // The peer leaves 4 open on /dev/null; nothing opens 4096.
  const Case cases[] = {
      {"", "needs a descriptor's number"},   {"x", "needs a descriptor's number"},
      {"-1", "needs a descriptor's number"}, {"3x", "needs a descriptor's number"},
      {" 3", "needs a descriptor's number"}, {"4096", "descriptor 4096 is not open"},
      {"4", "descriptor 4 is not a socket"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(wire::ChannelHandleFromSwitchValue(c.value, &problem)) << c.value;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.value << ": " << problem;
  }
}

}  // namespace
