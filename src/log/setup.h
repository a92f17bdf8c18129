// Logging set-up at start-up: the root logger's appenders and threshold from the configured level.
#pragma once

#include <string>

namespace comlib::log {

// The configured level that means logging is off.
inline constexpr int kLoggingOff = 4;

// At kLoggingOff nothing is set up. Otherwise the root logger gets a rolling file appender for
// `logFilePath`, then a trace appender, and the level as its threshold. Exceptions (a directory
// that cannot be created) propagate to the caller.
void setUpRootLogger(const std::wstring& logFilePath, int level);

}  // namespace comlib::log
