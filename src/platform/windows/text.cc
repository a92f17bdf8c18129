/*
 * Converts text between UTF-16 and a narrow code page, UTF-8 or the system's ANSI page, and builds
 * paths from either form. The public functions only choose the code page; the two helpers do the
 * work by asking the converter for the size, allocating that much and converting into it.
 */
#include <climits>
#include <stdexcept>

#include "platform/win32.h"

namespace platform {

namespace {

// The system's converters count in int.
int unitCount(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to convert");
  return static_cast<int>(size);
}

std::string wideToNarrow(UINT codePage, std::wstring_view wide) {
  // Empty text returns early because the converter treats a length of zero as an error.
  if (wide.empty()) return {};
  const int count = unitCount(wide.size());
  const int needed =
      WideCharToMultiByte(codePage, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), count, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

std::wstring narrowToWide(UINT codePage, std::string_view narrow) {
  if (narrow.empty()) return {};
  const int count = unitCount(narrow.size());
  const int needed = MultiByteToWideChar(codePage, 0, narrow.data(), count, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, narrow.data(), count, wide.data(), needed);
  return wide;
}

}  // namespace

std::string WideToUtf8(std::wstring_view wide) { return wideToNarrow(CP_UTF8, wide); }

std::wstring Utf8ToWide(std::string_view utf8) { return narrowToWide(CP_UTF8, utf8); }

std::filesystem::path WidePath(std::wstring_view wide) {
  return std::filesystem::path(std::wstring(wide));
}

std::filesystem::path AnsiPath(std::string_view ansi) {
  return std::filesystem::path(narrowToWide(CP_ACP, ansi));
}

}  // namespace platform
