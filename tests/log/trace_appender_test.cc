/*
 * Captures what the trace appender sends to the debugger through a replaceable sink and compares
 * it record by record.
 */
#include "log/trace_appender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

class TraceAppenderTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetDebugOutputSink([this](std::string_view text) { output_.emplace_back(text); });
  }
  // The sink holds a pointer to the fixture, so it must be gone before the fixture is.
  void TearDown() override { platform::SetDebugOutputSink({}); }

  std::vector<std::string> output_;
};

TEST_F(TraceAppenderTest, DebuggerGetsEachRecordAsItStandsWithoutLineBreak) {
  auto appender = comlib::log::TraceAppender::create();
  appender->append("2019-03-07 09:05:02:041 INFO - caf\xE9");
  // The length of 16 keeps the NUL and the text after it in the record.
  appender->append(std::string("before NUL\0after", 16));
  appender->append("");

  // The debugger output arrives as UTF-8, so the ANSI byte for é arrives as two.
  const std::vector<std::string> expected = {"2019-03-07 09:05:02:041 INFO - caf\xC3\xA9",
                                             "before NUL", ""};
  EXPECT_EQ(output_, expected);
}

}  // namespace
