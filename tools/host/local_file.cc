#include "local_file.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/posix/read_file.h"

namespace host_tool {

namespace {

std::string CannotRead(const std::string& path, int errorNumber) {
  std::string why = std::strerror(errorNumber);
  if (errorNumber == EINVAL) why = "not a regular file";
  // With the limit of 64 << 20 bytes, the shift by 20 gives "larger than 64 MiB".
  if (errorNumber == EFBIG)
    why = "larger than " + std::to_string(kMaxLocalFileBytes >> 20) + " MiB";
  return "cannot read " + path + ": " + why;
}

}  // namespace

std::optional<std::string> ReadLocalFile(const std::string& path, std::string* error) {
  std::optional<platform::RegularFile> file = platform::RegularFile::Open(path);
  std::optional<std::string> content;
  if (file && static_cast<std::uint64_t>(file->Status().st_size) > kMaxLocalFileBytes) {
    // Set by hand, since the open succeeded: the refusal then takes the same way out as a failed
    // read.
    errno = EFBIG;
  } else if (file) {
    content = file->Read(kMaxLocalFileBytes);
  }
  if (!content) *error = CannotRead(path, errno);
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
      // High half first, then the low one: a space, 0x20, becomes "%20".
      url += kHex[byte >> 4];
      url += kHex[byte & 0xf];
    }
  }
  return url;
}

}  // namespace host_tool
