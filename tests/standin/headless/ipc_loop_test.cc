// The renderer loop over a real socket pair, with the test as the browser process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/win32.h"
#include "standin/core/backend.h"
#include "standin/headless/headless_backend.h"
#include "standin/wire/protocol.h"
#include "test_app.h"

namespace headless_test {
namespace {

using wire::FrameKind;

CefRefPtr<CefListValue> List() { return CefListValue::Create(); }

// Runs the renderer loop on a thread of the test process, with the test at the other end of the
// socket. The backend and the command line are set for the whole process, so TearDown resets both
// for the next test.
class IpcLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wire::MakeSocketPair(fds_));
    engine::SetBackend(tessaly_headless_backend());
  }
  void TearDown() override {
    // The thread uses the backend, so it has to finish before the backend is taken away. A
    // std::thread that is still joinable when destroyed would also end the program.
    if (renderer_.joinable()) renderer_.join();
    engine::SetBackend(nullptr);
    platform::SetCommandLineFromArgv(0, nullptr);
  }

  void Start() {
    // Kept in a variable because argv only points at its characters.
    std::string channel = "--ipc-fd=" + std::to_string(fds_[1]);
    const char* argv[] = {"tessaly-child", "--type=renderer", channel.c_str()};
    platform::SetCommandLineFromArgv(3, argv);
    host_ = std::make_unique<wire::Channel>(fds_[0]);
    renderer_ = std::thread([this] {
      // The exit code is written on the renderer's thread, so tests read it only after join.
      exitCode_ = tessaly_headless_backend()->RunRenderer(CefMainArgs(nullptr), app_);
    });
    // Takes the ready frame off the channel, so the first Next() in a test sees the answer to what
    // that test sent.
    ASSERT_EQ(Next().kind, FrameKind::kReady);
  }

  void Send(FrameKind kind, CefRefPtr<CefListValue> args) {
    ASSERT_TRUE(host_->Send(wire::Frame{kind, args}));
  }

  wire::Frame Next() {
    std::optional<wire::Frame> frame = host_->Receive(5000);
    EXPECT_TRUE(frame) << "the renderer sent nothing";
    // ASSERT cannot be used in a function that returns a value, so after a timeout the caller gets
    // an error frame with an empty list, which it can still read.
    return frame ? *frame : wire::Frame{FrameKind::kError, List()};
  }

  // Frames up to and including the first of `kind`.
  std::vector<wire::Frame> Until(FrameKind kind) {
    std::vector<wire::Frame> frames;
    // The limit of 100 frames and the check for a closed channel keep a missing frame from looping
    // forever.
    for (int i = 0; i < 100; ++i) {
      frames.push_back(Next());
      if (frames.back().kind == kind || host_->Closed()) break;
    }
    return frames;
  }

  int fds_[2] = {-1, -1};
  CefRefPtr<TestApp> app_ = new TestApp();
  std::unique_ptr<wire::Channel> host_;
  std::thread renderer_;
  int exitCode_ = -1;
};

TEST_F(IpcLoopTest, WithoutAChannelTheRendererRefusesToStart) {
  const char* argv[] = {"tessaly-child", "--type=renderer"};
  platform::SetCommandLineFromArgv(2, argv);
  ::testing::internal::CaptureStderr();
  // Called on the test's own thread, because without a channel it is expected to return at once
  // with 1.
  EXPECT_EQ(tessaly_headless_backend()->RunRenderer(CefMainArgs(nullptr), app_), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("--ipc-fd=N"), std::string::npos);
  // No channel was made over the pair in this test, so both ends are closed by hand.
  close(fds_[0]);
  close(fds_[1]);
}

TEST_F(IpcLoopTest, ServesTheBrowserProcessUntilItGoes) {
  // Sends the payload back as "pong" and then writes debug output. The checks further down rely on
  // that order.
  app_->onMessage = [this](CefRefPtr<CefProcessMessage> message) {
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(CefString("pong"));
    reply->GetArgumentList()->SetString(0, message->GetArgumentList()->GetString(0));
    app_->contexts.back()->GetBrowser()->SendProcessMessage(PID_BROWSER, reply);
    OutputDebugStringA("answered");
    return true;
  };
  ::testing::internal::CaptureStderr();
  Start();

  CefRefPtr<CefListValue> resource = List();
  resource->SetString(0, CefString("http://test/frame.html"));
  resource->SetString(1, CefString("<script>console.warn('in frame')</script>"));
  Send(FrameKind::kResource, resource);
  CefRefPtr<CefListValue> load = List();
  load->SetInt(0, 4);
  load->SetString(1, CefString("http://test/"));
  load->SetString(2,
                  CefString("<script>console.log('top')</script><iframe src=frame.html></iframe>"));
  Send(FrameKind::kLoad, load);
  std::vector<wire::Frame> frames = Until(FrameKind::kLoaded);
  // The top script logs first, then the frame's script, and then the frame reports that it has
  // loaded. The main page's own report comes last, with true in slot 3, so a second Until is
  // needed to reach it.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].args->GetString(3).ToString(), "top");
  EXPECT_EQ(frames[1].args->GetString(2).ToString(), "warn");
  EXPECT_EQ(frames[2].args->GetString(2).ToString(), "http://test/frame.html");
  EXPECT_FALSE(frames[2].args->GetBool(3));
  frames = Until(FrameKind::kLoaded);
  EXPECT_EQ(frames.back().args->GetString(2).ToString(), "http://test/");
  EXPECT_TRUE(frames.back().args->GetBool(3));
  EXPECT_EQ(frames.back().args->GetInt(0), 4);

  // Garbage: a frame of no known kind, and a load without its arguments.
  const char unknownKind[] = {1, 0, 0, 0, static_cast<char>(200)};
  // Written straight to the socket, because Send would need a valid FrameKind.
  ASSERT_EQ(write(fds_[0], unknownKind, sizeof unknownKind), 5);
  Send(FrameKind::kLoad, List());

  // Slot 0 is a request number that comes back in the result, slot 1 repeats the number given to
  // the load, slot 2 names the frame and slot 3 holds the code.
  CefRefPtr<CefListValue> eval = List();
  eval->SetInt(0, 7);
  eval->SetInt(1, 4);
  eval->SetString(2, CefString("main"));
  eval->SetString(3, CefString("({ sum: 1 + 1, nothing: undefined })"));
  Send(FrameKind::kEval, eval);
  wire::Frame result = Next();
  ASSERT_EQ(result.kind, FrameKind::kEvalResult);
  EXPECT_EQ(result.args->GetInt(0), 7);
  EXPECT_TRUE(result.args->GetBool(1));
  // The undefined property is left out, as JSON.stringify does.
  EXPECT_EQ(result.args->GetString(2).ToString(), "{\"sum\":2}");

  eval->SetString(3, CefString("throw new Error('no')"));
  Send(FrameKind::kEval, eval);
  result = Next();
  // A script that throws still gets a result frame, with false in slot 1 and the error as text in
  // slot 2.
  EXPECT_FALSE(result.args->GetBool(1));
  EXPECT_EQ(result.args->GetString(2).ToString(), "Error: no");

  CefRefPtr<CefListValue> message = List();
  message->SetInt(0, 4);
  message->SetString(1, CefString("ping"));
  CefRefPtr<CefListValue> messageArgs = List();
  messageArgs->SetString(0, CefString("payload"));
  message->SetList(2, messageArgs);
  Send(FrameKind::kMessage, message);
  frames = Until(FrameKind::kDebugOutput);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, FrameKind::kRendererMessage);
  EXPECT_EQ(frames[0].args->GetString(1).ToString(), "pong");
  EXPECT_EQ(frames[0].args->GetList(2)->GetString(0).ToString(), "payload");
  EXPECT_EQ(frames[1].args->GetString(0).ToString(), "answered");

  CefRefPtr<CefListValue> idle = List();
  idle->SetInt(0, 9);
  Send(FrameKind::kCollectGarbage, idle);
  result = Next();
  // A garbage collection request is answered with the same kind of frame as an idle request and
  // carries its number back.
  EXPECT_EQ(result.kind, FrameKind::kIdleDone);
  EXPECT_EQ(result.args->GetInt(0), 9);

  // No quit frame is sent here: losing the other end must also end the loop, with exit code 0.
  host_.reset();  // the browser process goes away
  renderer_.join();
  EXPECT_EQ(exitCode_, 0);
  // Read after the join, when the renderer can no longer add to it.
  std::string errors = ::testing::internal::GetCapturedStderr();
  // Both bad frames were reported, each on its own line, and later frames were still served.
  std::size_t reports = 0;
  for (std::size_t at = errors.find("dropped"); at != std::string::npos;
       at = errors.find("dropped", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u) << errors;
  // The page and its iframe each had a context, and both must be released by the time the loop
  // ends.
  EXPECT_EQ(app_->EventsStartingWith("context-released").size(), 2u);
}

TEST_F(IpcLoopTest, APageThatNeverRestsDoesNotStarveTheChannel) {
  Start();
  CefRefPtr<CefListValue> load = List();
  load->SetInt(0, 1);
  load->SetString(1, CefString("http://test/"));
  // Each tick sets the next timer with no delay, so there is always another one due. A loop that
  // waited for the timers to run out would never read the channel again.
  load->SetString(2, CefString("<script>var ticks = 0; (function tick() { ++ticks; "
                               "setTimeout(tick, 0); })();</script>"));
  Send(FrameKind::kLoad, load);
  EXPECT_EQ(Until(FrameKind::kLoaded).back().kind, FrameKind::kLoaded);
  CefRefPtr<CefListValue> eval = List();
  eval->SetInt(0, 3);
  eval->SetInt(1, 1);
  eval->SetString(2, CefString("main"));
  // True only if timers have run as well, so neither the page nor the channel may starve the
  // other.
  eval->SetString(3, CefString("ticks > 0"));
  Send(FrameKind::kEval, eval);
  wire::Frame result = Next();
  ASSERT_EQ(result.kind, FrameKind::kEvalResult);
  EXPECT_EQ(result.args->GetString(2).ToString(), "true");
  Send(FrameKind::kQuit, List());
  renderer_.join();
  EXPECT_EQ(exitCode_, 0);
}

TEST_F(IpcLoopTest, QuitEndsTheLoop) {
  Start();
  CefRefPtr<CefListValue> idle = List();
  idle->SetInt(0, 1);
  // Sent with no page loaded, so there is nothing to wait for and the answer must still come.
  Send(FrameKind::kIdle, idle);
  EXPECT_EQ(Next().kind, FrameKind::kIdleDone);
  Send(FrameKind::kQuit, List());
  renderer_.join();
  EXPECT_EQ(exitCode_, 0);
}

}  // namespace
}  // namespace headless_test
