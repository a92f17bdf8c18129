// Named loggers with a threshold and an ordered list of appenders.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/appender.h"

namespace comlib::log {

inline constexpr int kDebug = 0;
inline constexpr int kInfo = 1;

// A record is delivered when the threshold is at most its level, so a threshold of 2 or more
// lets nothing through. Only ever owned through std::shared_ptr; every operation but `log`
// returns the logger so that calls chain.
class Logger : public std::enable_shared_from_this<Logger> {
 public:
  // The process-wide logger of that name, created with threshold 0 on first request. The root
  // logger is the one with the empty name.
  static std::shared_ptr<Logger> getLogger(const std::string& name);

  std::shared_ptr<Logger> addAppender(std::shared_ptr<Appender> appender);
  std::shared_ptr<Logger> setLevel(int level);

  std::shared_ptr<Logger> info(const std::string& message);

  // The message is formatted before the threshold is tested, so a filtered statement still
  // costs its formatting and still throws its format errors.
  template <typename... Args>
  std::shared_ptr<Logger> info(fmt::format_string<Args...> format, Args&&... args) {
    return info(fmt::format(format, std::forward<Args>(args)...));
  }

  template <typename... Args>
  std::shared_ptr<Logger> debug(fmt::format_string<Args...> format, Args&&... args) {
    std::string message = fmt::format(format, std::forward<Args>(args)...);
    if (level_ <= kDebug) log("DEBUG", message);
    return shared_from_this();
  }

  // Builds the record and hands it to every appender in the order they were added.
  void log(const std::string& levelName, const std::string& message);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Appender>> appenders_;
  int level_ = 0;
};

}  // namespace comlib::log
