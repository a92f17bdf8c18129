/*
 * Builds JSON text by appending to a string the caller owns, and strips the blanks from JSON that
 * already exists; no state is kept between calls.
 */
#include "json_text.h"

#include <charconv>
#include <cmath>

namespace host_tool {

void AppendJsonString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xf];
          out += kHex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

bool AppendJsonDouble(double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return false;
  }
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view digits(buffer, static_cast<std::size_t>(written.ptr - buffer));
  out += digits;
  // The shortest form of 1.0 is a bare 1, which would read back as an integer; 1e+20 already shows
  // that it is a double.
  if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
  return true;
}

std::string CompactJson(std::string_view json) {
  std::string compact;
  compact.reserve(json.size());
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      compact += c;
      // Without this flag an escaped quote would end the string, and blanks after it would be
      // dropped.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      compact += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      compact += c;
    }
  }
  return compact;
}

}  // namespace host_tool
