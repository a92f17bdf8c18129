#include "platform/posix/windows_1252.h"

#include <array>

#include "platform/posix/unicode.h"

namespace platform {

namespace {

// Bytes 80..9F; every other byte is the code point of the same value. The five bytes the code
// page leaves undefined map to the C1 controls of their value, as Windows maps them, so every
// byte survives a round trip. Eight a row, as code page charts show them.
// clang-format off
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

// U+0100..U+017F, Latin Extended-A: the letter without its marks where the code page has it;
// "?" where Windows has no best fit, and for the letters the code page has as they are. Sixteen
// a row; "\xD0" stands apart only to end its hex escape.
// clang-format off
constexpr char kLatinExtendedABestFit[] =
    "AaAaAaCcCcCcCcDd"
    "\xD0" "dEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii??JjKk?LlLlLl?"
    "?LlNnNnNn???OoOo"
    "Oo??RrRrRrSsSsSs"
    "??TtTtTtUuUuUuUu"
    "UuUuWwYy?ZzZz???";
// clang-format on
static_assert(sizeof(kLatinExtendedABestFit) == 0x80 + 1);

constexpr char32_t kFullwidthFirst = 0xFF01;
constexpr char32_t kFullwidthLast = 0xFF5E;
constexpr char32_t kFullwidthOffset = 0xFF01 - 0x21;

bool bestFitByte(char32_t unit, char& byte) {
  if (unit >= 0x100 && unit < 0x180 && kLatinExtendedABestFit[unit - 0x100] != '?') {
    byte = kLatinExtendedABestFit[unit - 0x100];
    return true;
  }
  if (unit >= kFullwidthFirst && unit <= kFullwidthLast) {
    byte = static_cast<char>(unit - kFullwidthOffset);
    return true;
  }
  return false;
}

char32_t byteToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

bool codePointToByte(char32_t codePoint, char& byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    byte = static_cast<char>(codePoint);
    return true;
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == codePoint) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace

std::size_t EncodeWindows1252(std::wstring_view units, bool bestFit, char defaultChar,
                              bool& usedDefaultChar, char* out, std::size_t capacity) {
  BoundedOutput<char> output(out, capacity);
  for (const wchar_t unit : units) {
    char byte;
    const auto codePoint = static_cast<char32_t>(unit);
    if (codePointToByte(codePoint, byte) || (bestFit && bestFitByte(codePoint, byte))) {
      output.put(byte);
    } else {
      output.put(defaultChar);
      usedDefaultChar = true;
    }
  }
  return output.size();
}

std::size_t DecodeWindows1252(std::string_view bytes, wchar_t* out, std::size_t capacity) {
  BoundedOutput<wchar_t> output(out, capacity);
  for (const char byte : bytes) {
    output.put(static_cast<wchar_t>(byteToCodePoint(static_cast<unsigned char>(byte))));
  }
  return output.size();
}

std::wstring Windows1252ToWide(std::string_view bytes) {
  std::wstring wide(bytes.size(), L'\0');
  DecodeWindows1252(bytes, wide.data(), wide.size());
  return wide;
}

}  // namespace platform
