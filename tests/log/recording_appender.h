// An appender that keeps what it was given, to look at the records a logger delivers.
#pragma once

#include <string>
#include <vector>

#include "log/appender.h"

namespace logtest {

class RecordingAppender : public comlib::log::Appender {
 public:
  void append(const std::string& record) override { records.push_back(record); }

  std::vector<std::string> records;
};

}  // namespace logtest
