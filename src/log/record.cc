#include "log/record.h"

#include <fmt/format.h>

namespace comlib::log {

std::string formatRecord(const SYSTEMTIME& time, std::string_view levelName,
                         std::string_view message) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}:{:03} {} - {}", time.wYear, time.wMonth,
                     time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                     levelName, message);
}

}  // namespace comlib::log
