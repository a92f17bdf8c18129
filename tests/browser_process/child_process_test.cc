// The child process as the host starts it: its command line, its descriptors, how it ends.
#include "browser_process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "fake_child.h"
#include "temporary_directory.h"

namespace {

using browser_process::ChildProcess;
using host_test::kFakeRenderer;

// Uses EXPECT because ASSERT cannot return from a function with a result; the caller has to check
// the pointer before using it.
std::unique_ptr<ChildProcess> Spawn(std::vector<std::string> extraArgs = {}) {
  std::string error;
  std::unique_ptr<ChildProcess> child = ChildProcess::Spawn({kFakeRenderer, extraArgs}, &error);
  EXPECT_TRUE(child) << error;
  return child;
}

// Waits for a frame of one kind and discards those of other kinds on the way, so frames must be
// asked for in the order they arrive. It gives up after 50 receives, or sooner when the channel
// closes.
std::optional<wire::Frame> Next(ChildProcess& child, wire::FrameKind kind) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::optional<wire::Frame> frame = child.Receive(100);
    if (frame && frame->kind == kind) return frame;
    // Looked at only after the received frame, so a wanted frame that came just before the channel
    // closed is still returned.
    if (child.ChannelClosed()) break;
  }
  return std::nullopt;
}

// Sends a message to the fake and returns the argument list of its reply.
CefRefPtr<CefListValue> Ask(ChildProcess& child, const std::string& name,
                            CefRefPtr<CefListValue> args = CefListValue::Create()) {
  // A message frame holds the browser, the message name and its argument list, in that order; the
  // reply has its list in entry 2 as well.
  CefRefPtr<CefListValue> frame = CefListValue::Create();
  frame->SetInt(0, 1);
  frame->SetString(1, name);
  frame->SetList(2, args);
  EXPECT_TRUE(child.Send(wire::FrameKind::kMessage, frame));
  std::optional<wire::Frame> reply = Next(child, wire::FrameKind::kRendererMessage);
  // Without a reply the caller gets an empty list, not null, so its size check fails instead of
  // the test crashing.
  return reply ? reply->args->GetList(2) : CefListValue::Create();
}

TEST(ChildProcess, StartsARendererWithItsChannelOnDescriptor3AndNothingElseOfOurs) {
  // A descriptor the host holds without close-on-exec, as one inherited from its own parent.
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);
  // The test proves something only if this descriptor would survive an exec, so that is checked
  // first.
  ASSERT_FALSE(fcntl(inherited, F_GETFD) & FD_CLOEXEC);
  std::unique_ptr<ChildProcess> child = Spawn({"--one", "two words"});
  // Closed only after the spawn, so that it was open while the child was being started.
  close(inherited);
  ASSERT_TRUE(child);
  ASSERT_TRUE(Next(*child, wire::FrameKind::kReady));

  CefRefPtr<CefListValue> argv = Ask(*child, "argv");
  // Five entries: the program, the type and channel switches that Spawn puts first, then the two
  // extra arguments. "two words" stays one argument, so no shell has split it.
  ASSERT_EQ(argv->GetSize(), 5u);
  EXPECT_EQ(argv->GetString(0).ToString(), kFakeRenderer);
  EXPECT_EQ(argv->GetString(1).ToString(), "--type=renderer");
  EXPECT_EQ(argv->GetString(2).ToString(), "--ipc-fd=3");
  EXPECT_EQ(argv->GetString(3).ToString(), "--one");
  EXPECT_EQ(argv->GetString(4).ToString(), "two words");

  // The standard three and the channel. An extra number would be a descriptor that leaked from the
  // host, the one opened above included.
  const std::set<int> expected{0, 1, 2, 3};
  std::set<int> childDescriptors;
  CefRefPtr<CefListValue> fds = Ask(*child, "fds");
  for (std::size_t i = 0; i < fds->GetSize(); ++i) childDescriptors.insert(fds->GetInt(i));
  EXPECT_EQ(childDescriptors, expected);

  ASSERT_TRUE(child->Send(wire::FrameKind::kQuit, CefListValue::Create()));
  EXPECT_EQ(child->Wait(5000), 0);
  EXPECT_FALSE(child->SignalledExit());
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
  // A child ended by a signal reports 128 plus the signal number, as shells do: SIGKILL is 9,
  // which gives 137. A child could also exit with 137 by itself, so SignalledExit is checked along
  // with the code.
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
    // Waiting for kReady makes sure the child has started before it is told to end.
    ASSERT_TRUE(Next(*child, wire::FrameKind::kReady));
    CefRefPtr<CefListValue> frame = CefListValue::Create();
    frame->SetInt(0, 1);
    frame->SetString(1, c.message);
    frame->SetList(2, host_test::Ints({c.argument}));
    ASSERT_TRUE(child->Send(wire::FrameKind::kMessage, frame));
    EXPECT_EQ(child->Wait(5000), c.expectedCode);
    EXPECT_EQ(child->SignalledExit(), c.signalled);
    // The system gives out an exit status once, so a repeated Wait has to answer from what the
    // first one stored.
    EXPECT_EQ(child->Wait(0), c.expectedCode) << "the status is kept once the child is reaped";
  }
}

TEST(ChildProcess, WaitGivesNothingWhileTheChildRunsAndTheDestructorEndsIt) {
  std::unique_ptr<ChildProcess> child = Spawn({"--fake-silent"});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(0), std::nullopt);
  EXPECT_EQ(child->Wait(20), std::nullopt);
  // Read before the reset, since the object that knows the pid is gone afterwards.
  const pid_t pid = child->pid();
  child.reset();
  // waitpid would return 0 for a child still running and the pid for one that ended but was not
  // reaped; -1 with ECHILD means neither is left.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";
  EXPECT_EQ(errno, ECHILD);
}

// The value of `name` in the child's environment; empty when it has none.
std::optional<std::string> ChildVariable(ChildProcess& child, const std::string& name) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, name);
  CefRefPtr<CefListValue> value = Ask(child, "env", args);
  // An empty list means the variable is not set; one that is set to nothing would come back as a
  // list with one empty string.
  if (value->GetSize() == 0) return std::nullopt;
  return value->GetString(0).ToString();
}

TEST(ChildProcess, ALauncherRunsTheChildInAnEnvironmentOfItsOwn) {
  // Three host variables, one for each outcome: passed on as it is, overridden by the options, and
  // removed.
  ASSERT_EQ(setenv("TESSALY_TEST_KEPT", "host", 1), 0);
  ASSERT_EQ(setenv("TESSALY_TEST_REPLACED", "host", 1), 0);
  ASSERT_EQ(setenv("TESSALY_TEST_UNSET", "host", 1), 0);
  browser_process::ChildOptions options{kFakeRenderer, {"--one"}};
  options.environment = {"TESSALY_TEST_REPLACED=child"};
  options.unsetVariables = {"TESSALY_TEST_UNSET"};
  // env sets the variable and then executes the rest of its command line, so finding the variable
  // in the child proves that the launcher was really used.
  options.launcher = {"env", "TESSALY_TEST_LAUNCHER=env"};
  std::string error;
  std::unique_ptr<ChildProcess> child = ChildProcess::Spawn(options, &error);
  ASSERT_TRUE(child) << error;
  ASSERT_TRUE(Next(*child, wire::FrameKind::kReady));

  CefRefPtr<CefListValue> argv = Ask(*child, "argv");
  ASSERT_EQ(argv->GetSize(), 4u);
  EXPECT_EQ(argv->GetString(0).ToString(), kFakeRenderer) << "the launcher is given the child";
  EXPECT_EQ(argv->GetString(1).ToString(), "--type=renderer");
  EXPECT_EQ(argv->GetString(3).ToString(), "--one");
  EXPECT_EQ(ChildVariable(*child, "TESSALY_TEST_LAUNCHER"), "env") << "the launcher ran it";
  EXPECT_EQ(ChildVariable(*child, "TESSALY_TEST_KEPT"), "host");
  EXPECT_EQ(ChildVariable(*child, "TESSALY_TEST_REPLACED"), "child");
  EXPECT_EQ(ChildVariable(*child, "TESSALY_TEST_UNSET"), std::nullopt);
  // setenv changed the test process itself, and children of later tests would inherit what is
  // left.
  unsetenv("TESSALY_TEST_KEPT");
  unsetenv("TESSALY_TEST_REPLACED");
  unsetenv("TESSALY_TEST_UNSET");
}

TEST(ChildProcess, APreparationRunsFirstWithNoneOfOurDescriptorsOrItsFailureIsTheError) {
  test_support::TemporaryDirectory directory;
  const std::string mark = (directory.path() / "prepared").string();
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 0);
  const std::string fd = std::to_string(inherited);
  // The first script is a chain of && steps: the host's descriptor must be absent from the shell's
  // own /proc entry, the child's environment must be visible, and only then is the mark made. If a
  // step fails, the script exits non-zero and Spawn reports an error, which differs from the empty
  // one expected. The other two scripts fail on purpose, by exit code and by signal.
  struct Case {
    std::string script;
    std::string error;  // empty: the child starts
  } cases[] = {
      {"test ! -e /proc/$$/fd/" + fd + " && test \"$TESSALY_TEST_SEEN\" = child && touch " + mark,
       ""},
      {"exit 3", "cannot prepare the renderer's start: sh -c exit 3 exited with 3"},
      {"kill -9 $$", "cannot prepare the renderer's start: sh -c kill -9 $$ was ended by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Removed in each round, so a mark found later was made by this round's script.
    std::filesystem::remove(mark);
    browser_process::ChildOptions options{kFakeRenderer, {}};
    options.environment = {"TESSALY_TEST_SEEN=child"};
    options.prepare = {"sh", "-c", c.script};
    std::string error;
    std::unique_ptr<ChildProcess> child = ChildProcess::Spawn(options, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(child != nullptr, c.error.empty());
    // The failing preparations must give no child, so nothing is left to check for them.
    if (!child) continue;
    EXPECT_TRUE(std::filesystem::exists(mark)) << "the preparation ran, in the child's "
                                                  "environment, before the child started";
    EXPECT_TRUE(Next(*child, wire::FrameKind::kReady));
  }
  close(inherited);
}

TEST(ChildProcess, AMissingExecutableIsAnErrorNotAChild) {
  // One absolute path and one bare name, since a name without a slash may be searched for in PATH
  // and fail differently.
  for (const std::string path : {"/nonexistent/tessaly-child", "no-such-tessaly-child-anywhere"}) {
    std::string error;
    EXPECT_EQ(ChildProcess::Spawn({path, {}}, &error), nullptr);
    // Only the start of the message is fixed; whatever follows the path is not compared.
    EXPECT_NE(error.find("cannot start " + path), std::string::npos) << error;
  }
}

}  // namespace
