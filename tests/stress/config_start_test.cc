// A config.ini with a URL filter of tens of megabytes beside the real child: every process reads
// it at start-up, the filter with a buffer that doubles until the value fits. The start must
// cost one read of the file, not one per doubling.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "measurements.h"
#include "processes.h"
#include "stress_scale.h"
#include "temporary_log_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Start {
  int status = -1;
  std::int64_t milliseconds = 0;
  std::int64_t bytesRead = -1;  // by the child, from /proc/PID/io while it waits to be reaped
};

std::optional<std::int64_t> bytesReadBy(pid_t pid) {
  const std::optional<std::string> io = test_support::ReadProcFile(pid, "io");
  if (!io) return std::nullopt;
  std::istringstream fields(*io);
  std::string field;
  std::int64_t value = 0;
  while (fields >> field >> value) {
    if (field == "rchar:") return value;
  }
  return std::nullopt;
}

// Runs a utility process, which ends as soon as start-up is done.
Start runUtility(const fs::path& child) {
  Start start;
  char* const argv[] = {const_cast<char*>(child.c_str()), const_cast<char*>("--type=utility"),
                        nullptr};
  const auto began = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environ) != 0) return start;
  siginfo_t ended{};
  waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
  start.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - began)
                           .count();
  start.bytesRead = bytesReadBy(pid).value_or(-1);
  int status = 0;
  waitpid(pid, &status, 0);
  start.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return start;
}

TEST(ConfigStart, AHugeFilterValueCostsOneReadOfTheFile) {
  test_support::TemporaryLogDirectory directory;
  const fs::path child = directory.path() / "tessaly-child";
  fs::copy_file(TESSALY_CHILD_PATH, child);
  fs::permissions(child, fs::perms::owner_all);
  const Start plain = runUtility(child);
  ASSERT_EQ(plain.status, 0);

  const auto length = static_cast<std::size_t>(stress::Sized(4'000'000, 38'000'000));
  const fs::path config =
      directory.Write("config.ini", "[Log]\nLevel=4\n[UrlFilter]\nBeforeNavigation=" +
                                        std::string(length, 'u') + "\n");
  // An installation's config.ini is old; one changed within the coarsest file time stamp
  // step, two seconds, is read afresh by every call.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const Start hostile = runUtility(child);
  ASSERT_EQ(hostile.status, 0);

  const auto fileSize = static_cast<std::int64_t>(fs::file_size(config));
  stress::Measure("config_bytes", fileSize);
  stress::Measure("plain_start_ms", plain.milliseconds);
  stress::Measure("start_ms", hostile.milliseconds);
  stress::Measure("bytes_read", hostile.bytesRead);
  ASSERT_GE(hostile.bytesRead, 0) << "/proc/PID/io unreadable";
  EXPECT_LT(hostile.bytesRead, plain.bytesRead + 2 * fileSize);
}

}  // namespace
