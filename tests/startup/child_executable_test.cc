// The real tessaly-child, run from a copy of the build's installation in a directory of its own:
// its module directory is where it finds its libraries, reads config.ini and creates its log
// directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "file_contents.h"
#include "installation.h"
#include "run_process.h"
#include "standin/wire/protocol.h"
#include "temporary_log_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 10'000;

class ChildExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installation_ = dir_.path() / u8"\u4e2d\u6587 installation";
    test_support::CopyInstallation(installation_);
    child_ = installation_ / test_support::kChildProgramName;
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    return RunOrFail(child_.string(), args);
  }

  static ProcessResult RunOrFail(const std::string& program, const std::vector<std::string>& args) {
    std::optional<ProcessResult> result = RunProcess(program, args, kTimeoutMs);
    if (!result) ADD_FAILURE() << program << " did not start or did not end";
    return result.value_or(ProcessResult{-1, {}});
  }

  fs::path LogFile() const { return installation_ / "log" / "tessaly" / "tessaly.log"; }

  test_support::TemporaryLogDirectory dir_;
  fs::path installation_;
  fs::path child_;
};

TEST_F(ChildExecutableTest, GpuProcessEndsWithZeroAndCreatesItsLogDirectory) {
  const ProcessResult result = Run({"--type=gpu-process"});
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_TRUE(fs::is_directory(installation_ / "log" / "tessaly"));
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(ChildExecutableTest, ConfiguredLevelSetsUpTheLogFile) {
  test_support::WriteWholeFile(installation_ / "config.ini", "[Log]\nLevel=0\n");
  const ProcessResult result = Run({"--type=utility"});
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_TRUE(fs::exists(LogFile()));
}

TEST_F(ChildExecutableTest, WithoutTypeTheEnginesMinusOneIsTheExitStatus) {
  const ProcessResult result = Run({});
  EXPECT_EQ(result.status, 255) << result.stderrText;
}

// The renderer engine is found beside the engine library in the copy, so the failure is the
// missing channel and not a missing engine.
TEST_F(ChildExecutableTest, RendererWithoutABrowserProcessFailsNamingTheMissingChannel) {
  const ProcessResult result = Run({"--type=renderer"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.stderrText.find(wire::kChannelSwitch), std::string::npos) << result.stderrText;
}

struct Situation {
  const char* what;
  bool buildTreeHidden;
  bool otherUser;
};

// A copied installation owes nothing to the build tree or to the user who copied it. Hiding the
// tree (an empty file system over it that only root may read, in a mount namespace of the
// child's own) and switching to another user both need root.
TEST_F(ChildExecutableTest, CopiedInstallationStartsWithoutTheBuildTreeAndForAnotherUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to hide the build tree and to run as another user; run as root "
                    "(as CI does) to test a copied installation that way";
  }
  const fs::perms readableByAll = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
  fs::permissions(dir_.path(), readableByAll);
  // The shell checks that the tree is out of sight before it starts the child, from a working
  // directory outside it.
  const std::string script =
      "if [ \"$1\" = hide ]; then\n"
      "  mount -t tmpfs -o mode=0700 tmpfs \"$2\" || exit 90\n"
      "  [ ! -e \"$2/CMakeCache.txt\" ] || exit 91\n"
      "fi\n"
      "cd / || exit 92\n"
      "if [ \"$3\" = same ]; then exec \"$4\" \"$5\"; fi\n"
      "exec setpriv --reuid=\"$3\" --regid=\"$3\" --clear-groups \"$4\" \"$5\"\n";
  const Situation situations[] = {
      {"build tree hidden", true, false},
      {"another user", false, true},
      {"another user, who may not read the build tree", true, true},
  };
  for (const Situation& situation : situations) {
    SCOPED_TRACE(situation.what);
    fs::remove_all(installation_ / "log");
    auto run = [&](const std::string& type) {
      return RunOrFail("/usr/bin/unshare",
                       {"--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                        situation.buildTreeHidden ? "hide" : "show", TESSALY_BUILD_DIR,
                        situation.otherUser ? "65534" : "same", child_.string(), type});
    };
    const ProcessResult gpu = run("--type=gpu-process");
    EXPECT_EQ(gpu.status, 0) << gpu.stderrText;
    // The other user may not write into the installation, so only its owner gets a log folder.
    EXPECT_EQ(fs::is_directory(installation_ / "log" / "tessaly"), !situation.otherUser);

    const ProcessResult renderer = run("--type=renderer");
    EXPECT_EQ(renderer.status, 1);
    EXPECT_NE(renderer.stderrText.find(wire::kChannelSwitch), std::string::npos)
        << renderer.stderrText;
  }
}

}  // namespace
