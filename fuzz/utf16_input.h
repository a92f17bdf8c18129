// Text from a fuzz input: the first byte says whether the rest is UTF-8 or UTF-16LE units, so
// that both well-formed text and any unit sequence (lone surrogates, NULs) are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cef_string.h"

inline std::u16string Utf16Input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  if (data[0] % 2 == 0) {
    return CefString(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))
        .ToString16();
  }
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}
