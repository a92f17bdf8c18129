// Several real processes append to one rolling log file at once, across several roll-overs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scratch_directory.h"

extern char** environ;

namespace {

using logtest::readFile;
using logtest::ScratchDirectory;

constexpr int kWriters = 8;
constexpr int kRecordsPerWriter = 2000;
constexpr int kLongEvery = 500;
constexpr int kLimit = 384 * 1024;

// Starts the writers blocked on their standard input, which the caller closes to let them go.
std::vector<pid_t> spawnWriters(const std::string& logName, int startPipe) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, startPipe, STDIN_FILENO);
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    std::vector<std::string> args = {LOG_APPEND_HELPER, logName, std::to_string(kLimit),
                                     std::to_string(writer), std::to_string(kRecordsPerWriter),
                                     std::to_string(kLongEvery)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, LOG_APPEND_HELPER, &actions, nullptr, argv.data(), environ) == 0) {
      writers.push_back(pid);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return writers;
}

TEST(SharedFileTest, ProcessesAppendingTogetherLoseNoRecordAndRollEachFileOverOnce) {
  ScratchDirectory scratch;
  const std::string logName = scratch.file("tessaly.log");
  int startPipe[2];
  ASSERT_EQ(pipe2(startPipe, O_CLOEXEC), 0);  // the writers must not hold the write end
  const std::vector<pid_t> writers = spawnWriters(logName, startPipe[0]);
  close(startPipe[0]);
  close(startPipe[1]);
  ASSERT_EQ(writers.size(), static_cast<std::size_t>(kWriters));
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::vector<std::string> files = {logName};
  for (int index = 1; std::filesystem::exists(logName + "." + std::to_string(index)); ++index) {
    files.push_back(logName + "." + std::to_string(index));
  }
  ASSERT_GE(files.size(), 4u) << "the writers should have rolled the file over several times";
  ASSERT_LE(files.size(), 11u);

  std::set<std::pair<int, int>> seen;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::string content = readFile(files[i]);
    // A file rolled over twice in a row would be a backup that never reached the limit.
    if (i > 0) {
      EXPECT_GT(content.size(), static_cast<std::size_t>(kLimit));
    }
    std::size_t begin = 0;
    while (begin < content.size()) {
      const std::size_t end = content.find("\r\n", begin);
      ASSERT_NE(end, std::string::npos) << "unterminated line at " << begin;
      const std::string text = content.substr(begin, end - begin);
      int writer = -1;
      int record = -1;
      int prefix = 0;
      ASSERT_EQ(std::sscanf(text.c_str(), "writer %d record %d %n", &writer, &record, &prefix), 2)
          << "torn line at " << begin;
      ASSERT_EQ(text.find_first_not_of('x', prefix), std::string::npos) << "torn line at " << begin;
      EXPECT_EQ(text.size(), record % kLongEvery == 0 ? 20000u : 100u);
      EXPECT_TRUE(seen.emplace(writer, record).second) << "duplicate: " << text.substr(0, 40);
      ++lines;
      begin = end + 2;
    }
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kWriters * kRecordsPerWriter));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRecordsPerWriter));
}

}  // namespace
