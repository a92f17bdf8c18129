// scripts/demo as a newcomer meets it, run in a tree of its own: the script itself beside a
// build whose scripts/build and tessaly-host are small scripts that do what the test says, so
// that what is checked is the demo's own part: the build's progress it shows, and the temporary
// folder it stages the renderer in, gone however the run ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "file_contents.h"
#include "temporary_directory.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Prints what FAKE_BUILD_OUTPUT holds, as cmake's build prints its progress, and exits with
// FAKE_BUILD_STATUS (as scripts/build-windows, with FAKE_WINDOWS_BUILD_STATUS).
constexpr const char* kFakeBuild = R"(#!/bin/sh
[ -n "${FAKE_BUILD_OUTPUT:-}" ] && cat "$FAKE_BUILD_OUTPUT"
case $0 in
  *build-windows) exit "${FAKE_WINDOWS_BUILD_STATUS:-0}" ;;
esac
exit "${FAKE_BUILD_STATUS:-0}"
)";

// Notes in FAKE_HOST_NOTES the renderer it was given and whether it was there, then does what
// FAKE_HOST says: "exit N", or "wait" until a signal ends it, as tessaly-host ends on one.
constexpr const char* kFakeHost = R"(#!/bin/bash
while [ $# -gt 0 ]; do
  [ "$1" = --child ] && child=$2
  shift
done
echo "$child" > "$FAKE_HOST_NOTES"
[ -e "$child" ] && echo "renderer staged" >> "$FAKE_HOST_NOTES"
case $FAKE_HOST in
  exit*) exit "${FAKE_HOST#exit }" ;;
  wait)
    sleep 60 &
    sleeper=$!
    trap 'kill $sleeper; exit 130' INT
    trap 'kill $sleeper; exit 143' TERM
    echo waiting >> "$FAKE_HOST_NOTES"
    wait
    ;;
esac
)";

class DemoTree {
 public:
  DemoTree() {
    const fs::path& top = root_.path();
    fs::create_directories(top / "scripts");
    fs::create_directories(top / "build/install/log");
    fs::create_directories(top / "build-windows/install");
    fs::create_directories(top / "examples");
    // A link, so that the demo finds the tree it was started in as its own.
    fs::create_symlink(fs::path(TESSALY_SOURCE_DIR) / "scripts/demo", top / "scripts/demo");
    Executable("scripts/build", kFakeBuild);
    Executable("scripts/build-windows", kFakeBuild);
    Executable("build/tessaly-host", kFakeHost);
    root_.Write("build/install/tessaly-child", "the installed child\n");
    root_.Write("build-windows/install/tessaly-child.exe", "the Windows child\n");
    root_.Write("build-windows/install/libtessaly_headless.dll", "its engine\n");
  }

  const fs::path& root() const { return root_.path(); }
  // The run's TMPDIR, where the demo stages the renderer.
  const fs::path& temporary() const { return temporary_.path(); }
  fs::path File(const std::string& name) const { return root_.path() / name; }

 private:
  void Executable(const std::string& name, const char* text) {
    fs::permissions(root_.Write(name, text), fs::perms::owner_all);
  }

  test_support::TemporaryDirectory root_;
  test_support::TemporaryDirectory temporary_;
};

struct DemoRun {
  int status = -1;  // exit code, 128 + the signal that ended it, or -1 when it did not end
  std::string output;
  std::string hostNotes;
};

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Runs the demo in a process group of its own, as a terminal runs a command; with `signal`, sends
// it to that group, as Ctrl-C does, once the host waits.
DemoRun RunDemo(const DemoTree& tree, const std::map<std::string, std::string>& environment,
                int signal = 0, const std::vector<std::string>& options = {}) {
  const fs::path output = tree.File("output.txt");
  const fs::path notes = tree.File("host-notes.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    setenv("TMPDIR", tree.temporary().c_str(), 1);
    setenv("FAKE_HOST_NOTES", notes.c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    if (!freopen(output.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
    const std::string demo = (tree.root() / "scripts/demo").string();
    std::vector<const char*> argv = {"bash", demo.c_str()};
    for (const std::string& option : options) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    execv("/bin/bash", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  DemoRun run;
  if (pid < 0) return run;
  setpgid(pid, pid);  // also here, so that the group exists before a signal is sent to it
  if (signal != 0) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (test_support::ReadWholeFile(notes).find("waiting") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    kill(-pid, signal);
  }
  run.status = WaitForExit(pid, 30s).value_or(-1);
  if (run.status == -1) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  run.output = test_support::ReadWholeFile(output);
  run.hostNotes = test_support::ReadWholeFile(notes);
  return run;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().string());
  return names;
}

struct Ending {
  const char* name;
  const char* host;  // what the host does
  int signal;        // sent to the demo's process group while the host runs, or 0
  int status;        // the demo's
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class DemoEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(DemoEnding, RemovesTheFolderItStagedTheRendererIn) {
  const Ending& ending = GetParam();
  DemoTree tree;
  const DemoRun run = RunDemo(tree, {{"FAKE_HOST", ending.host}}, ending.signal);
  EXPECT_EQ(run.status, ending.status) << run.output;

  // The renderer the host was given was staged in the run's temporary folder...
  const std::string stagedIn = run.hostNotes.substr(0, run.hostNotes.find('\n'));
  EXPECT_EQ(fs::path(stagedIn).parent_path().parent_path(), tree.temporary()) << run.hostNotes;
  EXPECT_NE(run.hostNotes.find("renderer staged"), std::string::npos) << run.hostNotes;
  // ...and nothing of it is left there.
  EXPECT_EQ(Entries(tree.temporary()), std::vector<std::string>{}) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Endings, DemoEnding,
                         ::testing::Values(Ending{"Passed", "exit 0", 0, 0},
                                           Ending{"Failed", "exit 1", 0, 1},
                                           Ending{"Interrupted", "wait", SIGINT, 130},
                                           Ending{"Terminated", "wait", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return info.param.name;
                         });

TEST(DemoScript, AFailedBuildEndsTheRunWithAMessageBeforeAnythingIsStaged) {
  DemoTree tree;
  const fs::path buildOutput = tree.File("build-output.txt");
  test_support::WriteWholeFile(buildOutput,
                               "src/log/logger.cc:12:3: error: 'x' was not declared\n");
  const DemoRun run = RunDemo(tree, {{"FAKE_HOST", "exit 0"},
                                     {"FAKE_BUILD_OUTPUT", buildOutput},
                                     {"FAKE_BUILD_STATUS", "2"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("logger.cc:12:3: error: 'x' was not declared"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("scripts/demo: the build failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.hostNotes, "") << "the host ran";
  EXPECT_EQ(Entries(tree.temporary()), std::vector<std::string>{});
}

// The product's own executable: the Windows build is made too (its Ninja progress shown as
// cmake's is), and the renderer is staged from its installation, DLLs beside it.
TEST(DemoScript, OnTheWindowsEngineBuildsTheWindowsBuildAndStagesItsInstallation) {
  DemoTree tree;
  const fs::path buildOutput = tree.File("build-output.txt");
  test_support::WriteWholeFile(buildOutput,
                               "[3/250] Building CXX object src/standin/headless/dom.cc.obj\n"
                               "[249/250] Linking CXX shared library libtessaly_headless.dll\n");
  const DemoRun run = RunDemo(tree, {{"FAKE_HOST", "exit 0"}, {"FAKE_BUILD_OUTPUT", buildOutput}},
                              0, {"--engine", "windows"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\n  [249/250] libtessaly_headless.dll\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Building CXX"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("build-windows/ is ready"), std::string::npos) << run.output;
  const std::string child = run.hostNotes.substr(0, run.hostNotes.find('\n'));
  EXPECT_EQ(fs::path(child).filename(), "tessaly-child.exe") << run.hostNotes;
  EXPECT_EQ(fs::path(child).parent_path().parent_path(), tree.temporary()) << run.hostNotes;
  EXPECT_NE(run.hostNotes.find("renderer staged"), std::string::npos) << run.hostNotes;
  EXPECT_EQ(Entries(tree.temporary()), std::vector<std::string>{}) << run.output;

  DemoTree failing;
  const DemoRun failed =
      RunDemo(failing, {{"FAKE_HOST", "exit 0"}, {"FAKE_WINDOWS_BUILD_STATUS", "1"}}, 0,
              {"--engine", "windows"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.output.find("scripts/demo: the Windows build failed"), std::string::npos)
      << failed.output;
  EXPECT_EQ(failed.hostNotes, "") << "the host ran";
}

struct BuildTranscript {
  const char* name;
  const char* printed;               // by the build
  std::vector<std::string> shown;    // in this order, each a whole line
  std::vector<std::string> dropped;  // nowhere in what the demo shows
};

void PrintTo(const BuildTranscript& transcript, std::ostream* out) { *out << transcript.name; }

class DemoBuildProgress : public ::testing::TestWithParam<BuildTranscript> {};

TEST_P(DemoBuildProgress, ShowsOneLinePerStepAndEveryMessageOfTheCompiler) {
  const BuildTranscript& transcript = GetParam();
  DemoTree tree;
  const fs::path buildOutput = tree.File("build-output.txt");
  test_support::WriteWholeFile(buildOutput, transcript.printed);
  const DemoRun run = RunDemo(tree, {{"FAKE_HOST", "exit 0"}, {"FAKE_BUILD_OUTPUT", buildOutput}});
  ASSERT_EQ(run.status, 0) << run.output;

  std::size_t from = 0;
  for (const std::string& line : transcript.shown) {
    const std::size_t at = run.output.find("\n" + line + "\n", from);
    ASSERT_NE(at, std::string::npos) << "no line \"" << line << "\" after the ones before in\n"
                                     << run.output;
    from = at + line.size() + 1;
  }
  for (const std::string& text : transcript.dropped) {
    EXPECT_EQ(run.output.find(text), std::string::npos) << text << " in\n" << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transcripts, DemoBuildProgress,
    ::testing::Values(
        BuildTranscript{
            "FirstBuild",
            "[  2%] Building CXX object src/platform/CMakeFiles/p.dir/posix/last_error.cc.o\n"
            "[  7%] Linking CXX shared library libtessaly_platform.so\n"
            "[  7%] Built target tessaly_platform\n"
            "Consolidate compiler generated dependencies of target tessaly_log\n"
            "src/log/logger.cc:12:3: warning: unused variable 'x'\n"
            "[ 84%] Installing the child into /somewhere/build/install\n"
            "-- Install configuration: \"RelWithDebInfo\"\n"
            "[100%] Linking CXX executable ../../tools/tessaly-host\n",
            {"  [  7%] libtessaly_platform.so",
             "src/log/logger.cc:12:3: warning: unused variable 'x'",
             "  [ 84%] Installing the child into /somewhere/build/install",
             "  [100%] tessaly-host"},
            {"Building CXX", "Built target", "Consolidate", "-- Install", "../../"}},
        BuildTranscript{"UpToDate",
                        "[ 50%] Built target tessaly_platform\n"
                        "[ 84%] Installing the child into /somewhere/build/install\n"
                        "-- Install configuration: \"RelWithDebInfo\"\n"
                        "[100%] Built target tessaly-host\n",
                        {"  nothing to rebuild"},
                        {"Built target", "Installing the child", "-- Install"}}),
    [](const ::testing::TestParamInfo<BuildTranscript>& info) { return info.param.name; });

}  // namespace
