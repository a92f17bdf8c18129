#include "log/record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RecordCase {
  SYSTEMTIME time;
  std::string levelName;
  std::string message;
  std::string expected;
};

TEST(RecordTest, ZeroPaddedStampLevelNameAndMessageAsGiven) {
  // SYSTEMTIME: year, month, day of week, day, hour, minute, second, millisecond.
  const RecordCase cases[] = {
      {{2019, 3, 4, 7, 9, 5, 2, 41},
       "DEBUG",
       "RendererApp::OnProcessMessageReceived, CallJs",
       "2019-03-07 09:05:02:041 DEBUG - RendererApp::OnProcessMessageReceived, CallJs"},
      {{987, 12, 0, 31, 23, 59, 59, 7}, "INFO", "", "0987-12-31 23:59:59:007 INFO - "},
      {{2024, 1, 1, 1, 0, 0, 0, 0},
       "INFO",
       "two\r\nlines",
       "2024-01-01 00:00:00:000 INFO - two\r\nlines"},
      {{2024, 10, 1, 10, 10, 10, 10, 999},
       "LEVEL",
       std::string("a\0b", 3),
       std::string("2024-10-10 10:10:10:999 LEVEL - a\0b", 35)},
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(comlib::log::formatRecord(c.time, c.levelName, c.message), c.expected);
  }
}

}  // namespace
