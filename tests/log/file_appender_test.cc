#include "log/file_appender.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#ifndef _WIN32
#include "child_process.h"
#endif
#include "file_contents.h"
#include "log/rolling_file_appender.h"
#include "temporary_log_directory.h"

namespace {

using comlib::log::Appender;
using comlib::log::FileAppender;
using comlib::log::RollingFileAppender;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;
using test_support::WriteWholeFile;

struct AppenderKind {
  const char* name;
  std::function<std::shared_ptr<Appender>(std::string)> make;
};

const AppenderKind kAppenderKinds[] = {
    {"file", [](std::string path) { return std::make_shared<FileAppender>(path); }},
    {"rolling", [](std::string path) { return RollingFileAppender::create(std::move(path)); }},
};

TEST(FileAppenderTest, AppendsEachRecordAsOneCrLfLineCreatingTheDirectory) {
  for (const AppenderKind& kind : kAppenderKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryLogDirectory scratch;
    const std::string path = scratch.File("log/tessaly/tessaly.log");
    {
      auto appender = kind.make(path);
      EXPECT_TRUE(std::filesystem::exists(path));
      appender->append("one");
      appender->append("two\nlines");
      appender->append("");
    }
    {
      auto appender = kind.make(path);
      appender->append("after reopening");
    }
    EXPECT_EQ(ReadWholeFile(path), "one\r\ntwo\nlines\r\n\r\nafter reopening\r\n");
  }
}

TEST(FileAppenderTest, DirectoryThatCannotBeCreatedRaises) {
  TemporaryLogDirectory scratch;
  WriteWholeFile(scratch.path() / "plain-file", "");
  const std::string path = scratch.File("plain-file/sub/x.log");
  for (const AppenderKind& kind : kAppenderKinds) {
    SCOPED_TRACE(kind.name);
    EXPECT_THROW(kind.make(path), std::exception);
  }
}

TEST(FileAppenderTest, FileThatCannotBeOpenedIsTriedAgainAtTheNextRecord) {
  for (const AppenderKind& kind : kAppenderKinds) {
    SCOPED_TRACE(kind.name);
    TemporaryLogDirectory scratch;
    const std::string path = scratch.File("x.log");
    std::filesystem::create_directory(path);  // a directory in the file's place

    auto appender = kind.make(path);
    appender->append("lost");
    std::filesystem::remove(path);
    appender->append("kept");
    appender->append("also kept");

    EXPECT_EQ(ReadWholeFile(path), "kept\r\nalso kept\r\n");
  }
}

// A file size limit and its signal, and descriptors seen in /proc, are POSIX's; handles on
// Windows are never inherited.
#ifndef _WIN32
// In a child process, because the file size limit and its signal would hit the test runner too.
// The limit leaves `room` bytes for the record that fails.
void appendPastAFailedWrite(const AppenderKind& kind, const std::string& path, std::size_t room) {
  auto appender = kind.make(path);
  appender->append("before");
  signal(SIGXFSZ, SIG_IGN);
  rlimit limits;
  getrlimit(RLIMIT_FSIZE, &limits);
  const rlimit unlimited = limits;
  limits.rlim_cur = std::filesystem::file_size(path) + room;
  setrlimit(RLIMIT_FSIZE, &limits);
  appender->append("lost");
  setrlimit(RLIMIT_FSIZE, &unlimited);
  appender->append("after");
}

TEST(FileAppenderTest, FailedWriteIsFollowedByTheNextRecordOnALineOfItsOwn) {
  const struct {
    std::size_t room;
    std::string expected;
  } cases[] = {
      {0, "before\r\nafter\r\n"},
      {3, "before\r\nlos\r\nafter\r\n"},  // the failed write cut its line short
  };
  for (const AppenderKind& kind : kAppenderKinds) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", room for " + std::to_string(c.room));
      TemporaryLogDirectory scratch;
      const std::string path = scratch.File("x.log");
      ASSERT_TRUE(logtest::runInChild([&] { appendPastAFailedWrite(kind, path, c.room); }));
      EXPECT_EQ(ReadWholeFile(path), c.expected);
    }
  }
}

TEST(FileAppenderTest, LogFileDescriptorsAreCloseOnExec) {
  TemporaryLogDirectory scratch;
  const std::string path = scratch.File("x.log");
  WriteWholeFile(path, std::string(200, 'x'));
  auto appender = RollingFileAppender::createWithLimits(std::string(path), 100, 10);
  appender->append("first");
  appender->append("rolls over and reopens");

  int logDescriptors = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (error || target.parent_path() != std::filesystem::canonical(scratch.path())) continue;
    ++logDescriptors;
    const int descriptor = std::stoi(entry.path().filename().string());
    EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC) << target;
  }
  EXPECT_GE(logDescriptors, 1);
}

#endif

}  // namespace
