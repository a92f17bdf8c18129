#include "log/record.h"

#include <algorithm>

#include "log/conversions.h"

namespace comlib::log {

namespace {

constexpr std::size_t kEscapeLength = sizeof("\\u0000") - 1;

// Decimal, with leading zeros up to `width` digits; wider values keep all their digits.
void appendPadded(std::string& out, unsigned value, std::size_t width) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (count < width) out.append(width - count, '0');
  while (count > 0) out.push_back(digits[--count]);
}

bool isC0OrDelete(unsigned codePoint) { return codePoint < 0x20 || codePoint == 0x7F; }

bool isControl(unsigned codePoint) {
  return isC0OrDelete(codePoint) || (codePoint >= 0x80 && codePoint <= 0x9F);
}

template <typename String>
void appendEscape(String& out, unsigned codePoint) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  out.push_back('\\');
  out.push_back('u');
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(kHexDigits[(codePoint >> shift) & 0xF]);
}

// Narrow text is in the ANSI code page (or UTF-8), where bytes from 0x80 up are characters or
// parts of them: only C0 and DEL are controls there.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isC0OrDelete(byte)) {
      appendEscape(out, byte);
    } else {
      out.push_back(c);
    }
  }
}

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

// Written by hand rather than through a format string: the stamp is most of a record's cost.
std::string formatRecord(const SYSTEMTIME& time, std::string_view levelName,
                         std::string_view message) {
  std::string record;
  record.reserve(sizeof("0000-00-00 00:00:00:000 ") + levelName.size() + sizeof(" - ") +
                 message.size());
  appendPadded(record, time.wYear, 4);
  record.push_back('-');
  appendPadded(record, time.wMonth, 2);
  record.push_back('-');
  appendPadded(record, time.wDay, 2);
  record.push_back(' ');
  appendPadded(record, time.wHour, 2);
  record.push_back(':');
  appendPadded(record, time.wMinute, 2);
  record.push_back(':');
  appendPadded(record, time.wSecond, 2);
  record.push_back(':');
  appendPadded(record, time.wMilliseconds, 3);
  record.push_back(' ');
  appendEscaped(record, levelName);
  record.append(" - ");
  appendEscaped(record, message);
  return record;
}

std::string urlForRecord(const std::wstring& url) {
  std::wstring shown;
  shown.reserve(std::min(url.size(), kUrlCharactersInRecords));
  std::size_t taken = 0;
  for (; taken < url.size(); ++taken) {
    const wchar_t unit = url[taken];
    const auto codePoint = static_cast<unsigned>(unit);
    const bool pair = isHighSurrogate(unit) && taken + 1 < url.size();
    const std::size_t length = isControl(codePoint) ? kEscapeLength : pair ? 2 : 1;
    if (shown.size() + length > kUrlCharactersInRecords) break;
    if (isControl(codePoint)) {
      appendEscape(shown, codePoint);
    } else {
      shown.push_back(unit);
      if (pair) shown.push_back(url[++taken]);
    }
  }
  std::string text = wideToAnsi(shown);
  if (taken < url.size()) {
    text += "... (" + std::to_string(url.size() - taken) + " more characters)";
  }
  return text;
}

}  // namespace comlib::log
