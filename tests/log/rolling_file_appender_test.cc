/*
 * Checks a size-limited appender by writing records through it to real files, then reading back
 * which bytes landed in the current file and which in its numbered backups. Index 1 is the newest
 * backup, and higher indexes are older. The fixture fixes the limit at 100 bytes and gives each
 * test its own directory, so counting the entries there also shows up stray files. Every record
 * comes back with a CR LF after it, which the byte sums below include.
 */
#include "log/rolling_file_appender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "file_contents.h"
#include "temporary_log_directory.h"
#include "wide_name.h"

namespace {

using comlib::log::RollingFileAppender;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;
using test_support::WriteWholeFile;

constexpr int kLimit = 100;
// 150 letters and a CR LF make 152 bytes, already past the limit before an appender writes
// anything.
const std::string kFullFile = std::string(kLimit + 50, 'o') + "\r\n";

std::size_t countEntries(const std::filesystem::path& directory) {
  const std::filesystem::directory_iterator entries(directory);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

class RollingFileAppenderTest : public testing::Test {
 protected:
  std::shared_ptr<RollingFileAppender> makeAppender(int maxBackupIndex = 10) {
    return RollingFileAppender::createWithLimits(std::string(logName_), kLimit, maxBackupIndex);
  }
  std::string backup(int index) const { return logName_ + "." + std::to_string(index); }

  // Members are initialised in the order of declaration, and logName_ asks scratch_ for its path,
  // so scratch_ has to stay first.
  TemporaryLogDirectory scratch_;
  const std::string logName_ = scratch_.File("tessaly.log");
};

TEST_F(RollingFileAppenderTest, FileAlreadyFullTakesOneRecordThenTheNextStartsANewFile) {
  WriteWholeFile(logName_, kFullFile);
  auto appender = makeAppender();

  // The first record of a new appender goes into the file even though that holds 152 bytes
  // already; only the next one starts a new file.
  appender->append("first");
  EXPECT_FALSE(std::filesystem::exists(backup(1)));
  appender->append("second");

  EXPECT_EQ(ReadWholeFile(backup(1)), kFullFile + "first\r\n");
  EXPECT_EQ(ReadWholeFile(logName_), "second\r\n");
  EXPECT_EQ(countEntries(scratch_.path()), 2u);
}

TEST_F(RollingFileAppenderTest, GrowsPastTheLimitByTheRecordThatCrossedIt) {
  auto appender = makeAppender();
  const std::string record(30, 'r');  // a line of 32 bytes
  // Three lines make 96 bytes, still under 100, so the fourth is written whole instead of being
  // split or moved to a new file.
  for (int i = 0; i < 5; ++i) appender->append(record);

  // 4 lines make 128 bytes, past the limit, so the fifth begins the new file.
  EXPECT_EQ(std::filesystem::file_size(backup(1)), 128u);
  EXPECT_EQ(ReadWholeFile(logName_), record + "\r\n");
}

// One starting set of backups and where each has to be after a single roll-over.
struct ShiftCase {
  const char* what;
  std::set<int> existing;
  std::map<int, int> expected;  // backup index after the roll-over -> index it had before
};

TEST_F(RollingFileAppenderTest, RollOverShiftsTheBackupsUpAndDropsTheOldest) {
  // A gap is not closed up: with 1, 2 and 4 present, 4 still moves to 5 and index 3 receives the
  // old 2. A lone 10 stays, since there is no 9 to take its place.
  const ShiftCase cases[] = {
      {"only the current file", {}, {}},
      {"all ten backups",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}}},
      {"a gap at 3", {1, 2, 4}, {{2, 1}, {3, 2}, {5, 4}}},
      {"only the oldest", {10}, {{10, 10}}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so what an earlier case left would be shifted along and
    // counted in the next.
    std::filesystem::remove_all(scratch_.path());
    std::filesystem::create_directory(scratch_.path());
    WriteWholeFile(logName_, kFullFile);
    // Each backup holds the index it started with, so its content tells later where it came from.
    for (int index : c.existing) WriteWholeFile(backup(index), "backup " + std::to_string(index));

    auto appender = makeAppender();
    appender->append("first");
    appender->append("second");

    EXPECT_EQ(ReadWholeFile(logName_), "second\r\n");
    EXPECT_EQ(ReadWholeFile(backup(1)), kFullFile + "first\r\n");
    for (const auto& [index, before] : c.expected) {
      EXPECT_EQ(ReadWholeFile(backup(index)), "backup " + std::to_string(before)) << index;
    }
    // The two beyond the shifted backups are the current file and the new backup 1. With all ten
    // present that is 9 + 2 = 11, which proves the old 10 gone.
    EXPECT_EQ(countEntries(scratch_.path()), c.expected.size() + 2);
  }
}

TEST_F(RollingFileAppenderTest, FileThatCannotBeMovedAsideIsWrittenOnAndTriedAgain) {
  WriteWholeFile(logName_, kFullFile);
  std::filesystem::create_directories(backup(1) + "/occupied");  // rename cannot replace it
  // With one backup allowed, index 1 is also the last, so the directory in its place is not
  // shifted on to index 2.
  auto appender = makeAppender(1);

  appender->append("first");
  appender->append("second");
  EXPECT_EQ(ReadWholeFile(logName_), kFullFile + "first\r\nsecond\r\n");

  std::filesystem::remove_all(backup(1));
  // The failed move cost no record, and with the name free again the next append completes the
  // roll-over.
  appender->append("third");
  EXPECT_EQ(ReadWholeFile(backup(1)), kFullFile + "first\r\nsecond\r\n");
  EXPECT_EQ(ReadWholeFile(logName_), "third\r\n");
}

TEST_F(RollingFileAppenderTest, DirectoryThatVanishedAndCannotBeMadeAgainDropsRecordsQuietly) {
  const std::filesystem::path directory = scratch_.path() / "log";
  const std::string path = (directory / "tessaly.log").string();
  // The appender is created while its file cannot be opened, and that must not make creation fail.
  std::filesystem::create_directories(path);  // a directory in the file's place
  auto appender = RollingFileAppender::createWithLimits(std::string(path), kLimit, 10);
  std::filesystem::remove_all(directory);
  WriteWholeFile(directory, "");  // a file in the directory's place

  EXPECT_NO_THROW(appender->append("lost"));

  std::filesystem::remove(directory);
  // The appender has to make the directory and the file anew by itself. Only this record is in the
  // file, so the lost one was not held back for later.
  appender->append("kept");
  EXPECT_EQ(ReadWholeFile(path), "kept\r\n");
}

// Two appenders on one path stand for two processes: each tests the size through its own file.
TEST_F(RollingFileAppenderTest, WriterWhoseFileWasRolledOverByAnotherJoinsTheNewFile) {
  WriteWholeFile(logName_, kFullFile);
  auto one = makeAppender();
  auto other = makeAppender();

  one->append("one 1");
  other->append("other 1");
  one->append("one 2");      // rolls over
  other->append("other 2");  // finds its file full, but it is no longer the current one

  EXPECT_EQ(ReadWholeFile(backup(1)), kFullFile + "one 1\r\nother 1\r\n");
  EXPECT_EQ(ReadWholeFile(logName_), "one 2\r\nother 2\r\n");
  // A second roll-over by the other appender would have moved the nearly empty new file to index 1
  // and the full one to index 2.
  EXPECT_FALSE(std::filesystem::exists(backup(2)));
}

TEST(RollingFileAppenderLimitsTest, RejectsLimitsWithoutRoomForABackup) {
  TemporaryLogDirectory scratch;
  EXPECT_THROW(RollingFileAppender::createWithLimits(scratch.File("x.log"), 100, 0),
               std::invalid_argument);
  EXPECT_THROW(RollingFileAppender::createWithLimits(scratch.File("x.log"), -1, 10),
               std::invalid_argument);
}

// A path the ANSI code page cannot hold names the file and its backups whole, in its own folder.
TEST(RollingFileAppenderPathTest, FolderOutsideTheAnsiCodePageKeepsTheFileAndItsBackups) {
  TemporaryLogDirectory scratch;
  const std::filesystem::path folder = scratch.path() / u8"\u4e2d\u6587";
  const std::filesystem::path logFile = folder / "tessaly.log";
  auto appender =
      RollingFileAppender::createWithLimits(test_support::WideName(logFile), kLimit, 10);
  // Each numbered record takes 100 + 1 + 2 = 103 bytes, so one fills a file and three appends
  // cause two roll-overs.
  const std::string record(kLimit, 'r');
  appender->append(record + "1");
  appender->append(record + "2");
  appender->append("third");

  EXPECT_EQ(ReadWholeFile(logFile), "third\r\n");
  EXPECT_EQ(ReadWholeFile(folder / "tessaly.log.1"), record + "2\r\n");
  EXPECT_EQ(ReadWholeFile(folder / "tessaly.log.2"), record + "1\r\n");
  EXPECT_EQ(countEntries(folder), 3u);
  // The folder is the only entry, so no file was created beside it under a converted name.
  EXPECT_EQ(countEntries(scratch.path()), 1u);
}

}  // namespace
