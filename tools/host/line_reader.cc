/*
 * Splits a descriptor's bytes into lines through one buffer: ReadMore appends what a read returns,
 * and TakeLine cuts whole lines from it, so callers take lines until none is left before reading
 * more.
 */
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace host_tool {

std::optional<std::string> LineReader::TakeLine() {
  const std::size_t end = buffer_.find('\n', offset_);
  // Text without a line feed counts as a line only once the input has ended, and then only if it
  // is not empty.
  if (end == std::string::npos && (!atEnd_ || offset_ == buffer_.size())) return std::nullopt;
  const std::size_t lineEnd = end == std::string::npos ? buffer_.size() : end;
  std::string line = buffer_.substr(offset_, lineEnd - offset_);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  offset_ = end == std::string::npos ? buffer_.size() : end + 1;
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  return line;
}

bool LineReader::ReadMore() {
  if (atEnd_) return false;
  char chunk[64 * 1024];
  while (true) {
    const ssize_t count = read(fd_, chunk, sizeof chunk);
    if (count > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(count));
      return true;
    }
    // An error ends the input too; only an interrupted read is tried again.
    if (count == 0 || errno != EINTR) {
      if (count < 0) error_ = errno;
      atEnd_ = true;
      return false;
    }
  }
}

}  // namespace host_tool
