#include "local_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/read_file.h"

namespace host_tool {

std::optional<std::string> ReadLocalFile(const std::string& path, std::string* error) {
  std::optional<std::string> content = platform::ReadFileBytes(path);
  if (!content) *error = "cannot read " + path + ": " + std::strerror(errno);
  return content;
}

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::error_code ignored;
  const std::string absolute = std::filesystem::absolute(path, ignored).lexically_normal().string();
  std::string url = "file://";
  for (const char c : absolute) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = std::isalnum(byte) || std::strchr("/-._~!$&'()*+,;=:@", c) != nullptr;
    if (plain && byte < 0x80) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xf];
    }
  }
  return url;
}

}  // namespace host_tool
