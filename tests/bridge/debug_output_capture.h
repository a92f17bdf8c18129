// Collects OutputDebugString text for as long as it lives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

// Makes itself the platform's debug output sink when built, appends each text to a list, and sets
// an empty sink when destroyed. The sink captures `this`, so copying is ruled out.
class DebugOutputCapture {
 public:
  DebugOutputCapture() {
    platform::SetDebugOutputSink([this](std::string_view text) { lines_.emplace_back(text); });
  }
  ~DebugOutputCapture() { platform::SetDebugOutputSink({}); }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};
