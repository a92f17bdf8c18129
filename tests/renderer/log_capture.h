// Collects the root logger's records at a chosen threshold for as long as it lives.
#pragma once

#include <string>
#include <vector>

class LogCapture {
 public:
  explicit LogCapture(int level);
  // Puts the root logger back to a threshold that lets nothing through.
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& records() const { return records_; }
  void clear() { records_.clear(); }

 private:
  std::vector<std::string> records_;
};
