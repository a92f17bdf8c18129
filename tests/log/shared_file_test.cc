// Several real processes append to one rolling log file at once, across several roll-overs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "file_contents.h"
#include "temporary_log_directory.h"
#include "writer_processes.h"

namespace {

using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;

constexpr int kWriters = 8;
// 8 writers with 2000 records make 16000 lines. Records 0, 500, 1000 and 1500 of each writer are
// long, which gives 32 lines of 20002 bytes and 15968 of 102, or 2268800 bytes in all. Against a
// limit of 393216 that is enough for several roll-overs.
constexpr int kRecordsPerWriter = 2000;
constexpr int kLongEvery = 500;
constexpr int kLimit = 384 * 1024;

TEST(SharedFileTest, ProcessesAppendingTogetherLoseNoRecordAndRollEachFileOverOnce) {
  TemporaryLogDirectory scratch;
  const std::string logName = scratch.File("tessaly.log");
  std::vector<std::vector<std::string>> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.push_back({logName, std::to_string(kLimit), std::to_string(writer),
                       std::to_string(kRecordsPerWriter), std::to_string(kLongEvery)});
  }
  ASSERT_TRUE(logtest::runWritersTogether(writers));

  std::vector<std::string> files = {logName};
  // Backups are numbered without gaps from 1, so the first missing index ends the list.
  for (int index = 1; std::filesystem::exists(logName + "." + std::to_string(index)); ++index) {
    files.push_back(logName + "." + std::to_string(index));
  }
  ASSERT_GE(files.size(), 4u) << "the writers should have rolled the file over several times";
  // Eleven files are the current one and ten backups.
  ASSERT_LE(files.size(), 11u);

  std::set<std::pair<int, int>> seen;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::string content = ReadWholeFile(files[i]);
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
      // %n stores how many characters were read and does not count towards the result, so 2 means
      // both numbers were found. The rest of the line from there must be padding only; anything
      // else is a piece of another record.
      ASSERT_EQ(std::sscanf(text.c_str(), "writer %d record %d %n", &writer, &record, &prefix), 2)
          << "torn line at " << begin;
      ASSERT_EQ(text.find_first_not_of('x', prefix), std::string::npos) << "torn line at " << begin;
      EXPECT_EQ(text.size(), record % kLongEvery == 0 ? 20000u : 100u);
      EXPECT_TRUE(seen.emplace(writer, record).second) << "duplicate: " << text.substr(0, 40);
      ++lines;
      begin = end + 2;
    }
  }
  // Both totals must match: too few lines means lost records, and fewer distinct pairs than lines
  // means repeated ones.
  EXPECT_EQ(lines, static_cast<std::size_t>(kWriters * kRecordsPerWriter));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRecordsPerWriter));
}

}  // namespace
