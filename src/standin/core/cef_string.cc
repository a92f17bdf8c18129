#include "engine/cef_string.h"

#include "standin/core/utf.h"

namespace {

// One wchar_t holds one UTF-16 unit, except where wchar_t is 32 bits wide and holds a whole
// code point: that is split into its surrogate pair, and what is no code point becomes U+FFFD.
std::u16string Utf16FromWide(std::wstring_view wide) {
  std::u16string text;
  text.reserve(wide.size());
  for (wchar_t unit : wide) {
    const auto value = static_cast<std::uint32_t>(unit);
    if (value <= 0xFFFF) {
      text.push_back(static_cast<char16_t>(value));
    } else if (value <= 0x10FFFF) {
      const std::uint32_t offset = value - 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      text.push_back(u'\uFFFD');
    }
  }
  return text;
}

}  // namespace

CefString::CefString(const char16_t* text) {
  if (text) text_ = text;
}

CefString::CefString(const wchar_t* text) : text_(text ? Utf16FromWide(text) : std::u16string()) {}
CefString::CefString(const std::wstring& text) : text_(Utf16FromWide(text)) {}
CefString::CefString(std::wstring_view text) : text_(Utf16FromWide(text)) {}

CefString::CefString(const char* utf8)
    : text_(utf8 ? engine::Utf16FromUtf8(utf8) : std::u16string()) {}
CefString::CefString(const std::string& utf8) : text_(engine::Utf16FromUtf8(utf8)) {}
CefString::CefString(std::string_view utf8) : text_(engine::Utf16FromUtf8(utf8)) {}

std::string CefString::ToString() const {
  std::string utf8;
  engine::AppendUtf8(text_, utf8);
  return utf8;
}

std::wstring CefString::ToWString() const { return std::wstring(text_.begin(), text_.end()); }
