#include "platform/posix/windows_1252.h"
#include "platform/win32.h"

namespace platform {

// The native file-system encoding here is UTF-8; backslashes stay as they are, since they are
// ordinary file-name characters on POSIX.
std::filesystem::path WidePath(std::wstring_view wide) {
  return std::filesystem::path(WideToUtf8(wide));
}

std::filesystem::path AnsiPath(std::string_view ansi) { return WidePath(Windows1252ToWide(ansi)); }

}  // namespace platform
