#include "platform/posix/unicode.h"

namespace platform {

namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace

char32_t NextUtf16CodePoint(std::wstring_view units, std::size_t& index) {
  const auto unit = static_cast<char32_t>(units[index++]);
  if (unit > 0xFFFF || isLowSurrogate(unit)) return kReplacementCharacter;
  if (!isHighSurrogate(unit)) return unit;
  if (index == units.size()) return kReplacementCharacter;
  const auto next = static_cast<char32_t>(units[index]);
  if (!isLowSurrogate(next)) return kReplacementCharacter;
  ++index;
  return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
}

char32_t NextUtf8CodePoint(std::string_view bytes, std::size_t& index) {
  const auto byte = static_cast<unsigned char>(bytes[index++]);
  if (byte < 0x80) return byte;
  Utf8Lead lead;
  if (!ReadUtf8Lead(byte, lead)) return kReplacementCharacter;
  if (bytes.size() - index < static_cast<std::size_t>(lead.continuations)) {
    while (index < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[index]))) {
      ++index;
    }
    return kReplacementCharacter;
  }
  char32_t codePoint = lead.bits;
  for (int i = 0; i < lead.continuations; ++i) {
    const auto next = static_cast<unsigned char>(bytes[index]);
    if (!isContinuation(next)) return kReplacementCharacter;
    ++index;
    if (i == 0 && (next < lead.secondLow || next > lead.secondHigh)) return kReplacementCharacter;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return codePoint;
}

void PutUtf16(char32_t codePoint, BoundedOutput<wchar_t>& out) {
  if (codePoint < 0x10000) {
    out.put(static_cast<wchar_t>(codePoint));
    return;
  }
  const char32_t offset = codePoint - 0x10000;
  out.put(static_cast<wchar_t>(0xD800 + (offset >> 10)));
  out.put(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
}

void PutUtf8(char32_t codePoint, BoundedOutput<char>& out) {
  if (codePoint < 0x80) {
    out.put(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.put(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.put(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.put(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.put(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.put(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.put(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.put(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::size_t EncodeUtf8(std::wstring_view units, char* out, std::size_t capacity) {
  BoundedOutput<char> output(out, capacity);
  for (std::size_t index = 0; index < units.size();) {
    PutUtf8(NextUtf16CodePoint(units, index), output);
  }
  return output.size();
}

std::size_t DecodeUtf8(std::string_view bytes, wchar_t* out, std::size_t capacity) {
  BoundedOutput<wchar_t> output(out, capacity);
  for (std::size_t index = 0; index < bytes.size();) {
    PutUtf16(NextUtf8CodePoint(bytes, index), output);
  }
  return output.size();
}

}  // namespace platform
