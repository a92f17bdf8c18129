// A path as the UTF-16 text that the Windows calls take.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win32.h"

namespace test_support {

inline std::wstring WideName(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return platform::Utf8ToWide(path.native());
#endif
}

}  // namespace test_support
