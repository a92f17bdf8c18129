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
      {{2024, 10, 1, 10, 10, 10, 10, 999},
       "LEVEL",
       "caf\xe9 \x80",
       "2024-10-10 10:10:10:999 LEVEL - caf\xe9 \x80"},
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(comlib::log::formatRecord(c.time, c.levelName, c.message), c.expected);
  }
}

// A record is one line of text: a line break, a terminal's escape sequence or a separator that
// some readers split lines at would let whoever chose the message forge lines.
TEST(RecordTest, ControlCharactersOfTheMessageAreWrittenAsEscapes) {
  const SYSTEMTIME time{2024, 1, 1, 1, 0, 0, 0, 0};
  const struct {
    std::string message;
    std::string written;
  } cases[] = {
      {"two\r\nlines", "two\\u000D\\u000Alines"},
      {std::string("a\0b", 3), "a\\u0000b"},
      {"\x1b[31mred\x1b[0m", "\\u001B[31mred\\u001B[0m"},
      {"\x0b\x0c\x1c\x1d\x1e\x1f\x7f", "\\u000B\\u000C\\u001C\\u001D\\u001E\\u001F\\u007F"},
      {"tab\tbell\a", "tab\\u0009bell\\u0007"},
      {"already \\u001B as text", "already \\u001B as text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(comlib::log::formatRecord(time, "INFO", c.message),
              "2024-01-01 00:00:00:000 INFO - " + c.written);
  }
  EXPECT_EQ(comlib::log::formatRecord(time, "BAD\nLEVEL", "x"),
            "2024-01-01 00:00:00:000 BAD\\u000ALEVEL - x");
}

}  // namespace
