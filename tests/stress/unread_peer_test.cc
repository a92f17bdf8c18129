// A browser process that stops reading and goes on writing: the real renderer, made to send
// more than the socket holds, takes in only a bounded part of what is written meanwhile, then
// reports the peer and ends by itself. Its resident size is read from /proc as the flood goes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "browser_process/child_process.h"
#include "file_contents.h"
#include "measurements.h"
#include "processes.h"
#include "stress_scale.h"
#include "temporary_directory.h"

namespace {

using browser_process::ChildProcess;
using wire::FrameKind;

constexpr int kBrowser = 1;
// 65536 KiB, or 64 MiB: a quarter of the short flood, so a renderer that stored all it was sent
// would go well past it.
constexpr long kAllowedGrowthKiB = 64 << 10;

CefRefPtr<CefListValue> Args() { return CefListValue::Create(); }

// Starts the child with its standard error in `errorFile`, so that what it reports can be read.
std::unique_ptr<ChildProcess> SpawnWithErrorsIn(const std::string& errorFile) {
  std::FILE* errors = std::fopen(errorFile.c_str(), "w");
  if (!errors) return nullptr;
  // Text still in the buffer would otherwise come out after the switch and land in the child's
  // file.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  // The child inherits descriptor 2 as it is when it is spawned. The switch affects this whole
  // process, so it is undone right after the spawn and before any failure is printed.
  dup2(fileno(errors), STDERR_FILENO);
  std::string problem;
  std::unique_ptr<ChildProcess> child = ChildProcess::Spawn({TESSALY_CHILD_PATH, {}}, &problem);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(errors);
  EXPECT_TRUE(child) << problem;
  return child;
}

bool ReceiveUntil(ChildProcess& child, FrameKind kind) {
  // Frames of other kinds are dropped. A wait that runs out counts as one of the 100 tries, and
  // only a closed channel ends the search early.
  for (int i = 0; i < 100; ++i) {
    std::optional<wire::Frame> frame = child.Receive(10000);
    if (frame && frame->kind == kind) return true;
    if (!frame && child.ChannelClosed()) return false;
  }
  return false;
}

TEST(UnreadPeer, RendererTakesInABoundedPartAndEnds) {
  test_support::TemporaryDirectory directory;
  const std::string errorFile = directory.File("renderer-errors.txt");
  std::unique_ptr<ChildProcess> child = SpawnWithErrorsIn(errorFile);
  ASSERT_TRUE(child);
  ASSERT_TRUE(ReceiveUntil(*child, FrameKind::kReady));
  CefRefPtr<CefListValue> open = Args();
  open->SetInt(0, kBrowser);
  ASSERT_TRUE(child->Send(FrameKind::kOpenBrowser, open));
  CefRefPtr<CefListValue> load = Args();
  load->SetInt(0, kBrowser);
  load->SetString(1, "http://unread.test/");
  load->SetString(2, "<html><body>waiting</body></html>");
  ASSERT_TRUE(child->Send(FrameKind::kLoad, load));
  ASSERT_TRUE(ReceiveUntil(*child, FrameKind::kLoaded));
  // Lets the work that follows a load die down, so that it is not counted as growth during the
  // flood.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::optional<long> idleKiB = test_support::ResidentKiB(child->pid());
  ASSERT_TRUE(idleKiB);

  // An answer far larger than the socket holds: the renderer waits to send it for good.
  CefRefPtr<CefListValue> eval = Args();
  eval->SetInt(0, 1);
  eval->SetInt(1, kBrowser);
  eval->SetString(2, "main");
  eval->SetString(3, "'x'.repeat(1 << 20)");
  // From here on the test receives nothing more, which is what makes it the peer that stopped
  // reading.
  ASSERT_TRUE(child->Send(FrameKind::kEval, eval));

  CefRefPtr<CefListValue> padded = Args();
  padded->SetInt(0, 7);
  padded->SetString(1, std::string(1 << 20, 'p'));
  // Encoded once and sent again and again; its padding alone is 1 MiB.
  const std::string frame = wire::EncodeFrame({FrameKind::kIdle, padded});
  // The full size is computed in 64 bits because 2 << 30 does not fit an int.
  const std::int64_t flood = stress::Sized(256 << 20, std::int64_t{2} << 30);
  std::int64_t written = 0;
  // Where in the frame the next write starts. A send may take only part of it, and going on from
  // there keeps the stream a row of whole frames.
  std::size_t at = 0;
  long peakKiB = *idleKiB;
  const auto start = std::chrono::steady_clock::now();
  auto lastProgress = start;
  bool refused = false;
  while (written < flood) {
    // Read at each turn to catch the peak; once the process is gone the reading is empty and the
    // peak stays.
    if (std::optional<long> now = test_support::ResidentKiB(child->pid())) {
      peakKiB = std::max(peakKiB, *now);
    }
    pollfd target{child->ChannelFd(), POLLOUT, 0};
    // Waits at most 20 ms for room, so the size is still read often while the socket is full. Its
    // result is not needed, as the send below shows what is possible.
    poll(&target, 1, 20);
    // MSG_DONTWAIT keeps a full socket from blocking the loop, and MSG_NOSIGNAL turns the SIGPIPE
    // of a closed one into an error that can be tested.
    const ssize_t count =
        send(child->ChannelFd(), frame.data() + at, frame.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count > 0) {
      written += count;
      // A send never goes past the end of the frame, so the remainder is 0 exactly when the frame
      // is complete.
      at = (at + static_cast<std::size_t>(count)) % frame.size();
      lastProgress = std::chrono::steady_clock::now();
    } else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      // An error other than a full socket or an interrupted call means the other end is gone,
      // which is the outcome the test wants.
      refused = true;
      break;
    } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30)) {
      // Nothing was accepted for 30 seconds and no error came either; `refused` stays false and
      // the test fails below.
      break;
    }
  }
  // Taken before the wait for the exit, so it covers the flood only.
  const auto ended = std::chrono::steady_clock::now() - start;
  const std::optional<int> exitCode = child->Wait(10000);

  stress::Measure("flood_written_kib", written >> 10);
  stress::Measure("renderer_idle_kib", *idleKiB);
  stress::Measure("renderer_growth_kib", peakKiB - *idleKiB);
  stress::Measure("renderer_ended_after_ms",
                  std::chrono::duration_cast<std::chrono::milliseconds>(ended).count());
  EXPECT_TRUE(refused) << "the renderer took in all " << written << " bytes";
  if (!stress::kSanitized) {
    EXPECT_LT(peakKiB - *idleKiB, kAllowedGrowthKiB) << "the renderer grew while it waited";
  }
  ASSERT_TRUE(exitCode) << "the renderer did not end";
  EXPECT_EQ(*exitCode, 0);
  // Read after the child has ended, when it can add nothing more to the file.
  const std::string reported = test_support::ReadWholeFile(errorFile);
  EXPECT_NE(reported.find("read nothing of what this side sends"), std::string::npos) << reported;
}

}  // namespace
