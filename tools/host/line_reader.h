// Lines from a descriptor, read as they come, so that a scenario on standard input runs while
// it is being typed.
#pragma once

#include <optional>
#include <string>

namespace host_tool {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  int fd() const { return fd_; }
  // The next whole line, without its line break, if it has been read. At the end of the input
  // a last line without a line feed counts as whole.
  std::optional<std::string> TakeLine();
  // Reads what is there, waiting for it if need be; false at the end of the input or on an
  // error.
  bool ReadMore();
  bool AtEnd() const { return atEnd_; }
  // The errno of the read that failed, 0 when the input simply ended.
  int error() const { return error_; }

 private:
  int fd_;
  std::string buffer_;
  std::size_t offset_ = 0;
  bool atEnd_ = false;
  int error_ = 0;
};

}  // namespace host_tool
