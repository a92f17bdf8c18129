// The line lock's shared-memory object lives as long as some process writes to the log, and
// goes with the last one, however the writers before it ended.
#include "log/line_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "file_contents.h"
#include "log/append_file.h"
#include "temporary_log_directory.h"
#include "writer_processes.h"

namespace {

using comlib::log::AppendFile;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;

testing::AssertionResult lockObjectExists(const std::string& path) {
  const std::string name = comlib::log::lineLockObjectName(path);
  const int descriptor = shm_open(name.c_str(), O_RDONLY, 0);
  if (descriptor >= 0) {
    close(descriptor);
    return testing::AssertionSuccess() << name << " exists";
  }
  if (errno == ENOENT) return testing::AssertionFailure() << name << " does not exist";
  return testing::AssertionFailure() << name << ": errno " << errno;
}

TEST(LineLockTest, WritersThatCameAndWentLeaveNoObjectBehind) {
  TemporaryLogDirectory scratch;
  const std::string logName = scratch.File("tessaly.log");
  for (const int writers : {1, 8}) {
    SCOPED_TRACE(std::to_string(writers) + " writers");
    std::vector<std::vector<std::string>> arguments;
    for (int writer = 0; writer < writers; ++writer) {
      arguments.push_back({logName, "100000", std::to_string(writer), "500", "50"});
    }
    ASSERT_TRUE(logtest::runWritersTogether(arguments));
    EXPECT_FALSE(lockObjectExists(logName));
  }
}

TEST(LineLockTest, ObjectStaysWhileAnyWriterIsLeftAndGoesWithTheLast) {
  TemporaryLogDirectory scratch;
  const std::string path = scratch.File("tessaly.log");
  auto first = std::make_unique<AppendFile>();
  auto second = std::make_unique<AppendFile>();
  ASSERT_TRUE(first->open(path));
  ASSERT_TRUE(second->open(path));
  ASSERT_TRUE(lockObjectExists(path));
  first.reset();
  EXPECT_TRUE(lockObjectExists(path));
  ASSERT_TRUE(second->writeLine("still serialised"));
  second.reset();
  EXPECT_FALSE(lockObjectExists(path));
  // Opened again, the path gets a lock of its own.
  second = std::make_unique<AppendFile>();
  ASSERT_TRUE(second->open(path));
  ASSERT_TRUE(second->writeLine("again"));
  EXPECT_TRUE(lockObjectExists(path));
  second.reset();
  EXPECT_FALSE(lockObjectExists(path));
  EXPECT_EQ(ReadWholeFile(path), "still serialised\r\nagain\r\n");
}

// A writer that dies holding the lock cannot take the object away; the writer after it ends the
// cut line and, being the last, takes the object with it.
TEST(LineLockTest, WriterKilledInItsLineLeavesTheObjectToTheNextWhoEndsTheLineAndRemovesIt) {
  for (const bool openBeforeTheDeath : {true, false}) {
    SCOPED_TRACE(openBeforeTheDeath ? "open before" : "open after");
    TemporaryLogDirectory scratch;
    const std::string path = scratch.File("tessaly.log");
    test_support::WriteWholeFile(path, "");
    auto next = std::make_unique<AppendFile>();
    if (openBeforeTheDeath) {
      ASSERT_TRUE(next->open(path));
    }
    ASSERT_TRUE(logtest::runWritersTogether({{"--die-in-line", path, "cut li"}}));
    EXPECT_TRUE(lockObjectExists(path));
    ASSERT_TRUE(next->open(path));
    ASSERT_TRUE(next->writeLine("next"));
    next.reset();
    EXPECT_FALSE(lockObjectExists(path));
    EXPECT_EQ(ReadWholeFile(path), "cut li\r\nnext\r\n");
  }
}

}  // namespace
