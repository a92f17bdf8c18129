// The host and the child ending under each other. When the host dies, whatever the page is
// doing, the child ends within a second and leaves nothing running; when the child dies,
// tessaly-host says so and fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host_process.h"
#include "measurements.h"
#include "processes.h"
#include "temporary_directory.h"

namespace {

using Json = test_support::HostEvent;
using namespace std::chrono_literals;
using test_support::HostProcess;

// Generous: the page has to be loaded and running before anything is killed.
constexpr auto kStartTime = 30s;
constexpr auto kChildExitLimit = 1000ms;

// tessaly-host on a scenario that the test writes to its standard input. Its waits are far
// longer than any test here runs, so that only a kill ends it.
const std::vector<std::string> kScenarioOnInput = {"--child", TESSALY_CHILD_PATH, "--script",
                                                   "-",       "--timeout",        "120000"};

struct BusyPage {
  const char* what;
  const char* html;  // logs "busy" once it has started
  bool answered;     // the host answers every query
  bool opensMail;    // the page has the desktop's opener started before it gets busy
};

const BusyPage kBusyPages[] = {
    {"a script that never returns", "<script>console.log('busy'); while (true) {}</script>", false,
     false},
    {"a script that starts queries without end",
     "<script>console.log('busy'); for (;;) cefQuery({request: 'loop'});</script>", false, false},
    {"timers that start a query each",
     "<script>function tick() { cefQuery({request: 'tick'}); setTimeout(tick, 0); }"
     "console.log('busy'); tick();</script>",
     false, false},
    {"answers that start the next query",
     "<script>function ask() { cefQuery({request: 'ping', onSuccess: ask}); }"
     "console.log('busy'); ask();</script>",
     true, false},
    {"a script that never returns after a mail link",
     "<script>location.href = 'mailto:someone@example.com';"
     "setTimeout(function () { console.log('busy'); while (true) {} }, 0);</script>",
     false, true},
};

void PrintTo(const BusyPage& page, std::ostream* out) { *out << page.what; }

bool IsConsole(const Json& event, const std::string& text) {
  return event.value("event", "") == "console" && event.value("text", "") == text;
}

// Reaps what ended and kills what is still running among this process's children; the pids
// of those that were still running.
std::vector<pid_t> LeftBehind() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::vector<pid_t> running;
  for (pid_t pid : test_support::ChildrenOf(getpid())) {
    if (!test_support::Running(pid)) continue;
    running.push_back(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return running;
}

class KillTest : public ::testing::Test {
 protected:
  // Processes whose parent dies come to this one instead of the system's first process, so
  // that the test can reap them and see what is left.
  static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

  KillTest()
      : opener_(directory_.Write("opener", "#!/bin/sh\necho \"$1\" >> '" +
                                               (directory_.path() / "opened").string() + "'\n")) {
    std::filesystem::permissions(opener_, std::filesystem::perms::owner_all);
  }
  // A test that failed half-way may leave its processes running; the next one starts clean.
  ~KillTest() override { LeftBehind(); }

  // Starts tessaly-host on the page and waits until the page is busy; the child's pid.
  pid_t StartBusy(HostProcess& host, const BusyPage& page) {
    if (!host.started()) {
      ADD_FAILURE() << "tessaly-host did not start";
      return -1;
    }
    if (page.answered) host.Send({{"do", "respond"}, {"request", "*"}, {"response", "1"}});
    host.Send({{"do", "load"}, {"url", "http://kill.test/"}, {"html", page.html}});
    if (!host.WaitForEvent([](const Json& event) { return IsConsole(event, "busy"); },
                           kStartTime)) {
      ADD_FAILURE() << "the page never got busy";
      return -1;
    }
    if (page.opensMail && !OpenerRan()) {
      ADD_FAILURE() << "the mail link did not start the opener";
      return -1;
    }
    const std::vector<pid_t> children = test_support::ChildrenOf(host.pid());
    if (children.size() != 1) {
      ADD_FAILURE() << "tessaly-host runs " << children.size() << " processes, not one child";
      return -1;
    }
    // Busy for a moment longer, so that the kill finds the work in full swing.
    std::this_thread::sleep_for(100ms);
    return children[0];
  }

  // The opener runs beside the page, so it may note its URL a little after the page got busy.
  bool OpenerRan() const {
    const auto deadline = std::chrono::steady_clock::now() + kStartTime;
    while (!std::filesystem::exists(directory_.path() / "opened")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // The host's arguments, with the opener that notes what it was given.
  std::vector<std::string> WithOpener() const {
    std::vector<std::string> args = kScenarioOnInput;
    args.insert(args.end(), {"--shell-open", opener_.string()});
    return args;
  }

  test_support::TemporaryDirectory directory_;
  std::filesystem::path opener_;
};

// Waits for a process that this one will inherit to end: how long after `start` it ended, or
// empty when it still ran `limit` after it.
std::optional<std::chrono::milliseconds> TimeToEnd(pid_t pid,
                                                   std::chrono::steady_clock::time_point start,
                                                   std::chrono::milliseconds limit) {
  while (test_support::Running(pid)) {
    if (std::chrono::steady_clock::now() - start > limit) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// Whether the host stops reading the channel before it is killed, so that the child may be
// blocked on a full channel rather than at work.
using HostKillCase = std::tuple<BusyPage, bool>;

class HostKill : public KillTest, public ::testing::WithParamInterface<HostKillCase> {};

TEST_P(HostKill, TheChildEndsWithinASecondOfTheHostAndLeavesNothingBehind) {
  const auto& [page, stoppedFirst] = GetParam();
  pid_t child = -1;
  std::chrono::steady_clock::time_point killed;
  {
    HostProcess host(WithOpener());
    child = StartBusy(host, page);
    ASSERT_GT(child, 0);
    if (stoppedFirst) {
      ASSERT_EQ(kill(host.pid(), SIGSTOP), 0);
      // Long enough for a page that sends without end to fill the channel.
      std::this_thread::sleep_for(300ms);
    }
    killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(host.pid(), SIGKILL), 0);
    ASSERT_EQ(host.WaitForExit(5s), 128 + SIGKILL);
  }
  const std::optional<std::chrono::milliseconds> ended =
      TimeToEnd(child, killed, 3 * kChildExitLimit);
  if (!ended) {
    kill(child, SIGKILL);
    FAIL() << "the child still ran " << (3 * kChildExitLimit).count()
           << " ms after the host was killed";
  }
  stress::Measure("child_exit_ms", ended->count());
  EXPECT_LE(*ended, kChildExitLimit);
  EXPECT_EQ(LeftBehind(), std::vector<pid_t>{});
}

class ChildKill : public KillTest, public ::testing::WithParamInterface<BusyPage> {};

TEST_P(ChildKill, TessalyHostReportsAKilledChildAndFails) {
  const BusyPage& page = GetParam();
  HostProcess host(WithOpener());
  const pid_t child = StartBusy(host, page);
  ASSERT_GT(child, 0);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  const std::optional<int> status = host.WaitForExit(10s);
  ASSERT_TRUE(status) << "tessaly-host did not end after its child was killed";
  EXPECT_EQ(*status, 128 + SIGKILL) << "the exit status names the signal that ended the child";
  bool reported = false;
  for (const Json& event : host.events()) {
    if (event.value("event", "") == "exit") {
      reported = true;
      EXPECT_EQ(event.value("signal", 0), SIGKILL) << event.dump();
      EXPECT_FALSE(event.value("killed", false)) << "the host did not kill it";
    }
  }
  EXPECT_TRUE(reported) << "no exit event";
  EXPECT_EQ(LeftBehind(), std::vector<pid_t>{});
}

TEST(ChildKillIdle, TessalyHostReportsAChildKilledWhileItWaitsForItsScenario) {
  HostProcess host(kScenarioOnInput);
  ASSERT_TRUE(host.started());
  host.Send({{"do", "load"}, {"url", "http://kill.test/"}, {"html", "<p>idle</p>"}});
  ASSERT_TRUE(host.WaitForEvent(
      [](const Json& event) { return event.value("event", "") == "loaded"; }, kStartTime));
  const std::vector<pid_t> children = test_support::ChildrenOf(host.pid());
  ASSERT_EQ(children.size(), 1u);
  ASSERT_EQ(kill(children[0], SIGKILL), 0);
  EXPECT_EQ(host.WaitForExit(10s), 128 + SIGKILL);
}

std::string CaseName(const BusyPage& page) {
  std::string name;
  for (const char* c = page.what; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(BusyPages, HostKill,
                         ::testing::Combine(::testing::ValuesIn(kBusyPages), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<HostKillCase>& info) {
                           return CaseName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_HostStoppedFirst" : "");
                         });
INSTANTIATE_TEST_SUITE_P(BusyPages, ChildKill, ::testing::ValuesIn(kBusyPages),
                         [](const ::testing::TestParamInfo<BusyPage>& info) {
                           return CaseName(info.param);
                         });

}  // namespace
