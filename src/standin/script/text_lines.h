// The lines of a text such as an error's stack, without their line ends; views into the text.
#pragma once

#include <string_view>
#include <vector>

namespace script {

inline std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos));
    pos = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace script
