// Writes events to a stream as they happen, one line each, and keeps count of the errors.
#pragma once

#include <cstdio>
#include <string>

#include "browser_process/driver_event.h"

namespace host_tool {

class EventPrinter {
 public:
  EventPrinter(std::FILE* out, bool text) : out_(out), text_(text) {}

  void Print(const browser_process::Event& event);
  void PrintError(std::string message);
  int errors() const { return errors_; }

 private:
  void WriteLine(const std::string& line);

  std::FILE* out_;
  bool text_;
  int errors_ = 0;
};

}  // namespace host_tool
