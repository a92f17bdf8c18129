// Hands each record to the debugger output, as it stands and without a line break.
#pragma once

#include <memory>
#include <string>

#include "log/appender.h"

namespace comlib::log {

class TraceAppender : public Appender {
 public:
  static std::shared_ptr<TraceAppender> create();

  // Only the record's characters before its first NUL reach the debugger.
  void append(const std::string& record) override;

 protected:
  TraceAppender() = default;
};

}  // namespace comlib::log
