// The real tessaly-child, run from a directory of its own: its module directory is where
// it reads config.ini and creates its log directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_process.h"
#include "standin/wire/protocol.h"
#include "temporary_log_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 10'000;

class ChildExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    child_ = dir_.path() / "tessaly-child";
    fs::copy_file(TESSALY_CHILD_PATH, child_);
    fs::permissions(child_, fs::perms::owner_all);
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    std::optional<ProcessResult> result = RunProcess(child_.string(), args, kTimeoutMs);
    if (!result) ADD_FAILURE() << "tessaly-child did not start or did not end";
    return result.value_or(ProcessResult{-1, {}});
  }

  fs::path LogFile() const { return dir_.path() / "log" / "tessaly" / "tessaly.log"; }

  test_support::TemporaryLogDirectory dir_;
  fs::path child_;
};

TEST_F(ChildExecutableTest, GpuProcessEndsWithZeroAndCreatesItsLogDirectory) {
  const ProcessResult result = Run({"--type=gpu-process"});
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_TRUE(fs::is_directory(dir_.path() / "log" / "tessaly"));
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(ChildExecutableTest, ConfiguredLevelSetsUpTheLogFile) {
  dir_.Write("config.ini", "[Log]\nLevel=0\n");
  const ProcessResult result = Run({"--type=utility"});
  EXPECT_EQ(result.status, 0) << result.stderrText;
  EXPECT_TRUE(fs::exists(LogFile()));
}

TEST_F(ChildExecutableTest, WithoutTypeTheEnginesMinusOneIsTheExitStatus) {
  const ProcessResult result = Run({});
  EXPECT_EQ(result.status, 255) << result.stderrText;
}

// The renderer engine is found beside the engine library even from a copied executable, so
// the failure is the missing channel and not a missing engine.
TEST_F(ChildExecutableTest, RendererWithoutABrowserProcessFailsNamingTheMissingChannel) {
  const ProcessResult result = Run({"--type=renderer"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.stderrText.find(wire::kChannelSwitch), std::string::npos) << result.stderrText;
}

}  // namespace
