/*
 * Runs the root logger's set-up at several levels and checks whether a log file appears and which
 * records reach it and the debugger. The child process does the set-up, logs one debug and one
 * info record and saves the captured debugger text; the parent then compares both files. Time
 * stamps differ from run to run, so they are cut off before the comparison.
 */
#include "log/setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "file_contents.h"
#include "log/logger.h"
#include "platform/win32.h"
#include "temporary_log_directory.h"

namespace {

using logtest::runInChild;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;
using test_support::WriteWholeFile;

struct LevelCase {
  int level;
  bool fileExpected;
  std::string fileEndings;  // level and message of each line, in order
  std::string traceEndings;
};

// The set-up changes the process-wide root logger for good, so each level runs in a child that
// leaves its debugger output in a file beside the log.
void setUpAndLog(const std::filesystem::path& logFile, int level,
                 const std::filesystem::path& traceFile) {
  // The bar marks where each piece of debugger output ends, since the records arrive there without
  // a line break.
  std::string trace;
  platform::SetDebugOutputSink([&trace](std::string_view text) { trace.append(text).append("|"); });
  comlib::log::setUpRootLogger(platform::Utf8ToWide(logFile.string()), level);
  comlib::log::Logger::getLogger("")->debug("debug {}", "record");
  comlib::log::Logger::getLogger("")->info("info record");
  WriteWholeFile(traceFile, trace);
}

// Cuts the first 24 characters, the length of the sample stamp with its blank, from each record:
// "2019-03-07 09:05:02:041 INFO - info record|" becomes "INFO - info record|". A last record
// without its separator is marked, so the comparison fails.
std::string withoutStamps(const std::string& text, const std::string& separator) {
  const std::size_t stampLength = std::string("2019-03-07 09:05:02:041 ").size();
  std::string result;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find(separator, begin);
    if (end == std::string::npos) return result + "unterminated: " + text.substr(begin);
    result += text.substr(begin + stampLength, end - begin - stampLength) + separator;
    begin = end + separator.size();
  }
  return result;
}

TEST(SetupTest, ConfiguredLevelDecidesTheFileAndWhatReachesIt) {
  // Level 4 is the one value here that makes no file. 2, 3 and 5 make one that stays empty, and -3
  // acts like 0.
  const LevelCase cases[] = {
      {4, false, "", ""},
      {0, true, "DEBUG - debug record\r\nINFO - info record\r\n",
       "DEBUG - debug record|INFO - info record|"},
      {-3, true, "DEBUG - debug record\r\nINFO - info record\r\n",
       "DEBUG - debug record|INFO - info record|"},
      {1, true, "INFO - info record\r\n", "INFO - info record|"},
      {2, true, "", ""},
      {3, true, "", ""},
      {5, true, "", ""},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    TemporaryLogDirectory scratch;
    // The two folders above the file are not made here, so the set-up has to create them.
    const std::filesystem::path logFile = scratch.path() / "log" / "tessaly" / "tessaly.log";
    const std::filesystem::path traceFile = scratch.path() / "trace.txt";
    ASSERT_TRUE(runInChild([&] { setUpAndLog(logFile, c.level, traceFile); }));

    ASSERT_EQ(std::filesystem::exists(logFile), c.fileExpected);
    if (c.fileExpected) {
      EXPECT_EQ(withoutStamps(ReadWholeFile(logFile), "\r\n"), c.fileEndings);
    }
    EXPECT_EQ(withoutStamps(ReadWholeFile(traceFile), "|"), c.traceEndings);
  }
}

TEST(SetupTest, LevelThatLetsNothingThroughLeavesAnExistingFileAsItWas) {
  TemporaryLogDirectory scratch;
  const std::filesystem::path logFile = scratch.path() / "tessaly.log";
  WriteWholeFile(logFile, "earlier record\r\n");
  // Level 2 opens the file but passes neither record, so truncating it on opening would show.
  ASSERT_TRUE(runInChild([&] { setUpAndLog(logFile, 2, scratch.path() / "trace.txt"); }));
  EXPECT_EQ(ReadWholeFile(logFile), "earlier record\r\n");
}

}  // namespace
