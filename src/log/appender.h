// The destination of a logger's records.
#pragma once

#include <string>

namespace comlib::log {

class Appender {
 public:
  virtual ~Appender() = default;

  // Delivers one finished record (a single line without its line break).
  virtual void append(const std::string& record) = 0;
};

}  // namespace comlib::log
