#include "log/logger.h"

#include <map>

#include "log/record.h"
#include "platform/win32.h"

namespace comlib::log {

namespace {

// Built on first use rather than as a namespace-scope object, so that a logger requested
// during another file's static initialisation never meets an unconstructed map.
std::map<std::string, std::shared_ptr<Logger>>& registry() {
  static std::map<std::string, std::shared_ptr<Logger>> loggers;
  return loggers;
}

}  // namespace

std::shared_ptr<Logger> Logger::getLogger(const std::string& name) {
  std::shared_ptr<Logger>& logger = registry()[name];
  if (!logger) logger = std::make_shared<Logger>();
  return logger;
}

std::shared_ptr<Logger> Logger::addAppender(std::shared_ptr<Appender> appender) {
  appenders_.push_back(std::move(appender));
  return shared_from_this();
}

std::shared_ptr<Logger> Logger::setLevel(int level) {
  level_ = level;
  return shared_from_this();
}

std::shared_ptr<Logger> Logger::info(const std::string& message) {
  if (level_ <= kInfo) log("INFO", message);
  return shared_from_this();
}

void Logger::log(const std::string& levelName, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string record = formatRecord(now, levelName, message);
  for (std::shared_ptr<Appender> appender : appenders_) appender->append(record);
}

}  // namespace comlib::log
