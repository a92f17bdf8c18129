#include "log/setup.h"

#include "log/logger.h"
#include "log/rolling_file_appender.h"
#include "log/trace_appender.h"

namespace comlib::log {

void setUpRootLogger(const std::wstring& logFilePath, int level) {
  if (level == kLoggingOff) return;
  // Opened by its UTF-16 path: through the ANSI code page, an installation folder whose name it
  // cannot hold would put the log elsewhere, or nowhere.
  auto fileAppender = RollingFileAppender::create(logFilePath);
  Logger::getLogger("")
      ->addAppender(fileAppender)
      ->addAppender(TraceAppender::create())
      ->setLevel(level);
}

}  // namespace comlib::log
