#include "log/file_appender.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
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
// In a child process, because the file size limit would hit the test runner too. The limit
// leaves `room` bytes for the record that fails; the process, whose signal for a write past the
// limit is as a program starts with it, must live on.
void appendPastAFailedWrite(const AppenderKind& kind, const std::string& path, std::size_t room) {
  auto appender = kind.make(path);
  appender->append("before");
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

// The log lives through a write past the file size limit, but a program started afterwards
// must still get the signal as any program does, and a handler of the process's own is kept.
TEST(FileAppenderTest, LivingThroughTheFileSizeLimitChangesNothingForOthers) {
  TemporaryLogDirectory scratch;
  const std::string path = scratch.File("x.log");
  const std::string status = scratch.File("status");
  ASSERT_TRUE(logtest::runInChild([&] {
    auto appender = RollingFileAppender::create(std::string(path));
    // Whether the signal is ignored, as a started program sees it.
    const std::string command = "grep SigIgn /proc/self/status > '" + status + "'";
    if (std::system(command.c_str()) != 0) _exit(3);
  }));
  const std::string line = ReadWholeFile(status);
  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << line;

  static volatile sig_atomic_t ownHandlerRan = 0;
  ASSERT_TRUE(logtest::runInChild([&] {
    signal(SIGXFSZ, [](int) { ownHandlerRan = 1; });
    auto appender = RollingFileAppender::create(std::string(path));
    raise(SIGXFSZ);
    if (!ownHandlerRan) _exit(4);
  }));
}

// A pipe in the log's place would take records until its buffer is full and then block the
// process for good; a device would swallow them. Only a regular file is a log.
TEST(FileAppenderTest, PathThatIsNoRegularFileIsNeverWrittenAndNeverBlocks) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> place;
  } cases[] = {
      {"named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"link to a device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const auto& c : cases) {
    for (const AppenderKind& kind : kAppenderKinds) {
      SCOPED_TRACE(std::string(c.what) + ", " + kind.name + " appender");
      TemporaryLogDirectory scratch;
      const std::string path = scratch.File("x.log");
      c.place(path);
      ASSERT_TRUE(logtest::runInChild([&] {
        alarm(10);  // a blocked write ends the child, and so fails the test
        auto appender = kind.make(path);
        const std::string record(1000, 'r');
        for (int i = 0; i < 200; ++i) appender->append(record);
        if (static_cast<FileAppender&>(*appender).open()) _exit(5);
      }));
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
