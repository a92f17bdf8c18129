// The child process as the host starts it: its command line, its descriptors, how it ends.
#include "browser_process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include "fake_child.h"

namespace {

using browser_process::ChildProcess;
using host_test::kFakeRenderer;

// Runs the fake renderer as a real process and checks the arguments it was given, the descriptors
// it holds and the status it leaves. Tests that talk to it first wait for its ready frame, then
// send a message frame whose three slots are browser, name and argument list. Replies come back in
// the same shape, and the fake's own view of its command line and descriptors is compared with
// what the host meant to pass.
std::unique_ptr<ChildProcess> Spawn(std::vector<std::string> extraArgs = {}) {
  std::string error;
  std::unique_ptr<ChildProcess> child = ChildProcess::Spawn({kFakeRenderer, extraArgs}, &error);
  EXPECT_TRUE(child) << error;
  return child;
}

// Frames of other kinds are read and dropped, so callers must ask for kinds in the order the fake
// sends them. Gives up after 50 receives or once the channel is closed.
std::optional<wire::Frame> Next(ChildProcess& child, wire::FrameKind kind) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::optional<wire::Frame> frame = child.Receive(100);
    if (frame && frame->kind == kind) return frame;
    // Tested after the frame, so a wanted frame read just before the channel ended is still
    // returned.
    if (child.ChannelClosed()) break;
  }
  return std::nullopt;
}

// Sends a message to the fake and returns the argument list of its reply.
CefRefPtr<CefListValue> Ask(ChildProcess& child, const std::string& name,
                            CefRefPtr<CefListValue> args = CefListValue::Create()) {
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetInt(0, 1);
  frame->SetString(1, name);
  frame->SetList(2, args);
  EXPECT_TRUE(child.Send(wire::FrameKind::kMessage, frame));
  std::optional<wire::Frame> reply = Next(child, wire::FrameKind::kRendererMessage);
  // Without a reply the caller gets an empty list, so a size check fails instead of a null pointer
  // being followed.
  return reply ? reply->args->GetList(2) : CefListValue::Create();
}

TEST(ChildProcess, StartsARendererWithItsChannelOnDescriptor3AndNothingElseOfOurs) {
  // A descriptor the host holds without close-on-exec, as one inherited from its own parent.
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);
  // Were close-on-exec set here, exec itself would drop the descriptor and the check on the
  // child's descriptors would prove nothing.
  ASSERT_FALSE(fcntl(inherited, F_GETFD) & FD_CLOEXEC);
  std::unique_ptr<ChildProcess> child = Spawn({"--one", "two words"});
  close(inherited);
  ASSERT_TRUE(child);
  ASSERT_TRUE(Next(*child, wire::FrameKind::kReady));

  CefRefPtr<CefListValue> argv = Ask(*child, "argv");
  // Five are the path, two switches added by the host, and the two extra arguments; "two words"
  // must stay one argument despite its space.
  ASSERT_EQ(argv->GetSize(), 5u);
  EXPECT_EQ(argv->GetString(0).ToString(), kFakeRenderer);
  EXPECT_EQ(argv->GetString(1).ToString(), "--type=renderer");
  EXPECT_EQ(argv->GetString(2).ToString(), "--ipc-fd=3");
  EXPECT_EQ(argv->GetString(3).ToString(), "--one");
  EXPECT_EQ(argv->GetString(4).ToString(), "two words");

  const std::set<int> expected{0, 1, 2, 3};
  std::set<int> childDescriptors;
  CefRefPtr<CefListValue> fds = Ask(*child, "fds");
  // A set, because the order in which the fake lists its descriptors does not matter. A leak of
  // the inherited one would show as a fifth member.
  for (std::size_t i = 0; i < fds->GetSize(); ++i) childDescriptors.insert(fds->GetInt(i));
  EXPECT_EQ(childDescriptors, expected);

  ASSERT_TRUE(child->Send(wire::FrameKind::kQuit, CefListValue::Create()));
  EXPECT_EQ(child->Wait(5000), 0);
  EXPECT_FALSE(child->SignalledExit());
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
  // A signalled end is expected as 128 plus the signal number: SIGKILL is 9, which gives 137.
  struct Case {
    const char* message;
    int argument;
    int expectedCode;
    bool signalled;
  } cases[] = {
      {"exit", 0, 0, false},
      {"exit", 7, 7, false},
      {"crash", SIGKILL, 128 + SIGKILL, true},
      {"crash", SIGTERM, 128 + SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " " + std::to_string(c.argument));
    std::unique_ptr<ChildProcess> child = Spawn();
    ASSERT_TRUE(child);
    ASSERT_TRUE(Next(*child, wire::FrameKind::kReady));
    CefRefPtr<CefListValue> frame = CefListValue::Create();
    frame->SetInt(0, 1);
    frame->SetString(1, c.message);
    frame->SetList(2, host_test::Ints({c.argument}));
    ASSERT_TRUE(child->Send(wire::FrameKind::kMessage, frame));
    EXPECT_EQ(child->Wait(5000), c.expectedCode);
    EXPECT_EQ(child->SignalledExit(), c.signalled);
    // The system hands out a child's status once, so the second Wait has to answer from what the
    // first one stored.
    EXPECT_EQ(child->Wait(0), c.expectedCode) << "the status is kept once the child is reaped";
  }
}

TEST(ChildProcess, WaitGivesNothingWhileTheChildRunsAndTheDestructorEndsIt) {
  // A silent fake reads frames but acts on none, so it keeps running while the channel stays open.
  std::unique_ptr<ChildProcess> child = Spawn({"--fake-silent"});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(0), std::nullopt);
  EXPECT_EQ(child->Wait(20), std::nullopt);
  // Copied now, since the object that knows the pid is destroyed on the next line.
  const pid_t pid = child->pid();
  child.reset();
  // With WNOHANG, 0 would mean the child still runs and the pid itself would mean a zombie was
  // left; -1 with ECHILD means there is no such child any more.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, AMissingExecutableIsAnErrorNotAChild) {
  for (const std::string path : {"/nonexistent/tessaly-child", "no-such-tessaly-child-anywhere"}) {
    std::string error;
    EXPECT_EQ(ChildProcess::Spawn({path, {}}, &error), nullptr);
    EXPECT_NE(error.find("cannot start " + path), std::string::npos) << error;
  }
}

}  // namespace
