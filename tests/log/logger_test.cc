/*
 * Exercises the logger from statement to appender: a message is formatted, held against the
 * threshold, stamped with time and level, and handed to the appenders in turn. Recording appenders
 * show what arrived, and a formatter that counts its calls shows what was formatted. Loggers come
 * from a registry shared by the whole process, so the tests take names of their own to keep
 * appenders and levels apart. Errors from formatting and from appenders must reach the caller.
 */
#include "log/logger.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

#include "log/record.h"
#include "platform/win32.h"
#include "recording_appender.h"

namespace {

using comlib::log::Logger;
using logtest::RecordingAppender;

// Counts how often it is formatted, to see whether a filtered statement still formats.
struct Counted {};
// Shared by all uses of the formatter, so a test sets it to 0 before it counts.
int formattedCount = 0;

}  // namespace

// A specialisation has to stand in a namespace enclosing fmt, which is why the unnamed namespace
// is closed before it and opened again after. It inherits the parsing of format specifications
// from the string_view formatter.
template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
  auto format(Counted, fmt::format_context& context) const {
    ++formattedCount;
    return fmt::formatter<std::string_view>::format("counted", context);
  }
};

namespace {

// "dddd-dd-dd dd:dd:dd:ddd " with a decimal digit at every d.
bool hasStampShape(const std::string& record) {
  const std::string shape = "dddd-dd-dd dd:dd:dd:ddd ";
  // Keeps the loop from reading past the end of a short record; what follows the stamp is not
  // looked at.
  if (record.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // above 127 may have.
    const bool matches = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(record[i])) != 0
                                         : record[i] == shape[i];
    if (!matches) return false;
  }
  return true;
}

struct ThresholdCase {
  int threshold;
  bool debugDelivered;
  bool infoDelivered;
};

// Debug records pass up to threshold 0 and info records up to 1: at 1 only the info record
// arrives, at 2 neither.
TEST(LoggerTest, ThresholdDecidesWhichRecordsReachTheAppendersButEveryMessageIsFormatted) {
  const ThresholdCase cases[] = {
      {-1, true, true},  {0, true, true},   {1, false, true},
      {2, false, false}, {3, false, false}, {5, false, false},
  };
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE("threshold " + std::to_string(c.threshold));
    auto recorder = std::make_shared<RecordingAppender>();
    // The registry gives one logger per name, so a shared name would bring the recorders of
    // earlier cases along.
    auto logger = Logger::getLogger("threshold " + std::to_string(c.threshold));
    logger->addAppender(recorder)->setLevel(c.threshold);
    formattedCount = 0;

    logger->debug("debug {}", Counted{});
    logger->info("info {}", Counted{});

    // Two even at threshold 5, where nothing is delivered: the arguments are formatted before the
    // level filters the record.
    EXPECT_EQ(formattedCount, 2);
    std::vector<std::string> expectedEndings;
    if (c.debugDelivered) expectedEndings.push_back(" DEBUG - debug counted");
    if (c.infoDelivered) expectedEndings.push_back(" INFO - info counted");
    // Must stop the test on a mismatch, since the loop below indexes the records by the expected
    // count.
    ASSERT_EQ(recorder->records.size(), expectedEndings.size());
    for (std::size_t i = 0; i < expectedEndings.size(); ++i) {
      EXPECT_TRUE(recorder->records[i].ends_with(expectedEndings[i])) << recorder->records[i];
    }
  }
}

TEST(LoggerTest, NewLoggerLetsDebugRecordsThrough) {
  auto recorder = std::make_shared<RecordingAppender>();
  Logger::getLogger("fresh")->addAppender(recorder)->debug("first");
  ASSERT_EQ(recorder->records.size(), 1u);
  EXPECT_TRUE(recorder->records[0].ends_with(" DEBUG - first"));
}

// The empty name is a name like others, and case matters: "a" and "A" are two loggers.
TEST(LoggerTest, RegistryGivesOneLoggerPerName) {
  EXPECT_EQ(Logger::getLogger(""), Logger::getLogger(""));
  EXPECT_NE(Logger::getLogger(""), Logger::getLogger("other"));
  EXPECT_NE(Logger::getLogger("a"), Logger::getLogger("A"));
}

TEST(LoggerTest, OperationsChainOnTheSameLogger) {
  auto logger = Logger::getLogger("chain");
  EXPECT_EQ(logger->addAppender(std::make_shared<RecordingAppender>()), logger);
  EXPECT_EQ(logger->setLevel(0), logger);
  EXPECT_EQ(logger->info("message"), logger);
  EXPECT_EQ(logger->info("formatted {}", 1), logger);
  EXPECT_EQ(logger->debug("formatted {}", 2), logger);
}

TEST(LoggerTest, RecordCarriesLocalTimeLevelAndMessageAndGoesToEveryAppenderInOrder) {
  auto first = std::make_shared<RecordingAppender>();
  auto second = std::make_shared<RecordingAppender>();
  auto logger = Logger::getLogger("record");
  logger->addAppender(first)->addAppender(second);

  // Local times taken before and after the two statements bracket the stamp, so the test needs no
  // fixed clock.
  SYSTEMTIME before;
  GetLocalTime(&before);
  // The largest 32-bit unsigned value, which would print as -1 if it were taken for a signed int.
  logger->info("show = {}, size={}", false, SIZE_T{4294967295u});
  logger->info(std::string());
  SYSTEMTIME after;
  GetLocalTime(&after);

  ASSERT_EQ(first->records.size(), 2u);
  EXPECT_EQ(second->records, first->records);
  EXPECT_TRUE(hasStampShape(first->records[0])) << first->records[0];
  EXPECT_TRUE(first->records[0].ends_with(" INFO - show = false, size=4294967295"));
  EXPECT_TRUE(first->records[1].ends_with(" INFO - ")) << first->records[1];

  // Zero-padded stamps compare as text in time order.
  const std::size_t stampLength = std::string("2019-03-07 09:05:02:041").size();
  // The first 23 characters, without the space after them.
  const std::string stamp = first->records[0].substr(0, stampLength);
  // Level and message are empty because only the stamp is compared. Equal stamps are allowed, as
  // all of this may happen within one millisecond.
  EXPECT_LE(comlib::log::formatRecord(before, "", "").substr(0, stampLength), stamp);
  EXPECT_GE(comlib::log::formatRecord(after, "", "").substr(0, stampLength), stamp);
}

TEST(LoggerTest, FormatErrorsLeaveTheStatementEvenWhenFiltered) {
  auto recorder = std::make_shared<RecordingAppender>();
  auto logger = Logger::getLogger("format errors");
  logger->addAppender(recorder)->setLevel(5);
  // fmt::runtime puts off the check of the format string until the call; a literal with two fields
  // and one argument would not compile.
  EXPECT_THROW(logger->debug(fmt::runtime("{} {}"), 1), fmt::format_error);
  EXPECT_THROW(logger->info(fmt::runtime("{} {}"), 1), fmt::format_error);
  EXPECT_TRUE(recorder->records.empty());
}

class ThrowOnceAppender : public comlib::log::Appender {
 public:
  void append(const std::string&) override {
    if (!thrown_) {
      // Set before the throw, as nothing after it runs; the second call then returns normally.
      thrown_ = true;
      throw std::runtime_error("appender failed");
    }
  }

 private:
  bool thrown_ = false;
};

TEST(LoggerTest, AppenderExceptionLeavesTheStatementAndReleasesTheLogger) {
  auto recorder = std::make_shared<RecordingAppender>();
  auto logger = Logger::getLogger("appender errors");
  logger->addAppender(std::make_shared<ThrowOnceAppender>())->addAppender(recorder);

  EXPECT_THROW(logger->info("lost"), std::runtime_error);
  // The throwing appender was added first, so its exception ends the delivery before the
  // recorder's turn.
  EXPECT_TRUE(recorder->records.empty());

  // A logger still locked by the failed statement would hang here.
  logger->info("delivered");
  // One record, not two: the lost message is not delivered later.
  ASSERT_EQ(recorder->records.size(), 1u);
  EXPECT_TRUE(recorder->records[0].ends_with(" INFO - delivered"));
}

}  // namespace
