// UTF-16 and UTF-8 code points, and the bounded writing that the Windows conversion calls share.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Collects output into a caller's buffer of `capacity` elements while counting all of it, so one
// pass both fills a large enough buffer and tells a caller with a small one what it needs.
template <typename Unit>
class BoundedOutput {
 public:
  BoundedOutput(Unit* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void put(Unit unit) {
    if (size_ < capacity_) out_[size_] = unit;
    ++size_;
  }
  std::size_t size() const { return size_; }

 private:
  Unit* out_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// The lead byte of a multi-byte UTF-8 sequence: how many continuation bytes follow, the range
// the first of them must be in, and the lead's own bits of the code point. Well-formed UTF-8
// restricts that second byte further than 80..BF after some leads; that is what rules out
// overlong forms, code points above U+10FFFF and, unless `allowSurrogates`, the 3-byte forms of
// surrogates (ED A0..BF).
struct Utf8Lead {
  int continuations;
  unsigned char secondLow;
  unsigned char secondHigh;
  char32_t bits;
};

// False for a byte that leads no sequence: ASCII, a continuation byte, C0, C1, F5..FF.
inline bool ReadUtf8Lead(unsigned char byte, Utf8Lead& lead, bool allowSurrogates = false) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    lead = {1, 0x80, 0xBF, static_cast<char32_t>(byte & 0x1F)};
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    const unsigned char low = byte == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = byte == 0xED && !allowSurrogates ? 0x9F : 0xBF;
    lead = {2, low, high, static_cast<char32_t>(byte & 0x0F)};
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    const unsigned char low = byte == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = byte == 0xF4 ? 0x8F : 0xBF;
    lead = {3, low, high, static_cast<char32_t>(byte & 0x07)};
  } else {
    return false;
  }
  return true;
}

// The code point that starts at `units[index]`; moves `index` past it. An unpaired surrogate, or
// an element that is no UTF-16 unit at all, reads as U+FFFD.
char32_t NextUtf16CodePoint(std::wstring_view units, std::size_t& index);

// The code point that starts at `bytes[index]`; moves `index` past it. An ill-formed sequence
// reads as U+FFFD, grouped as the system's own converter groups them: a lead byte whose second byte
// does not fit it (an overlong form, an encoded surrogate, beyond U+10FFFF) is one replacement
// together with that byte, a sequence the input ends in is one with all its continuation bytes, and
// every other byte out of place is one. A broken sequence never swallows a byte that is no
// continuation byte.
char32_t NextUtf8CodePoint(std::string_view bytes, std::size_t& index);

void PutUtf16(char32_t codePoint, BoundedOutput<wchar_t>& out);
void PutUtf8(char32_t codePoint, BoundedOutput<char>& out);

// Both return the size the whole conversion needs and write as much as `capacity` allows.
std::size_t EncodeUtf8(std::wstring_view units, char* out, std::size_t capacity);
std::size_t DecodeUtf8(std::string_view bytes, wchar_t* out, std::size_t capacity);

}  // namespace platform
