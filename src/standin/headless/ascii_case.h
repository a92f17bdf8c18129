// ASCII case mapping, as HTML maps tag names, attribute names and script types: only the
// letters A to Z and a to z change, whatever the process's locale, so UTF-8 text stays intact.
#pragma once

#include <string>
#include <string_view>

namespace headless {

inline std::string AsciiLowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

inline std::string AsciiUppercase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace headless
