#include "log/setup.h"

#include "log/conversions.h"
#include "log/logger.h"
#include "log/rolling_file_appender.h"
#include "log/trace_appender.h"

namespace comlib::log {

void setUpRootLogger(const std::wstring& logFilePath, int level) {
  if (level == kLoggingOff) return;
  auto fileAppender = RollingFileAppender::create(wideToAnsi(logFilePath));
  Logger::getLogger("")
      ->addAppender(fileAppender)
      ->addAppender(TraceAppender::create())
      ->setLevel(level);
}

}  // namespace comlib::log
