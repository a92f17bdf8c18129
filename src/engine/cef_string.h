// The engine's string: UTF-16 text, with conversions to the narrow and wide forms the system uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CefString {
 public:
  CefString() = default;
  CefString(const char16_t* text);
  CefString(std::u16string text) : text_(std::move(text)) {}
  CefString(std::u16string_view text) : text_(text) {}
  // Wide text holds UTF-16 code units, one per wchar_t (see platform/win32.h); a unit above
  // U+FFFF (a 32-bit wchar_t holding a whole code point) is split into its surrogate pair.
  CefString(const wchar_t* text);
  CefString(const std::wstring& text);
  CefString(std::wstring_view text);
  // Narrow text is UTF-8; invalid sequences become U+FFFD.
  CefString(const char* utf8);
  CefString(const std::string& utf8);
  CefString(std::string_view utf8);

  std::string ToString() const;  // UTF-8; unpaired surrogates become U+FFFD
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return text_; }

  const char16_t* c_str() const { return text_.c_str(); }
  std::size_t length() const { return text_.size(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

  friend bool operator==(const CefString& a, const CefString& b) { return a.text_ == b.text_; }
  friend auto operator<=>(const CefString& a, const CefString& b) { return a.text_ <=> b.text_; }

 private:
  std::u16string text_;
};
