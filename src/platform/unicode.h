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

// The code point that starts at `units[index]`; moves `index` past it. An unpaired surrogate, or
// an element that is no UTF-16 unit at all, reads as U+FFFD.
char32_t NextUtf16CodePoint(std::wstring_view units, std::size_t& index);

// The code point that starts at `bytes[index]`; moves `index` past it. An ill-formed sequence
// reads as U+FFFD, grouped as the system's own converter groups them: a lead byte whose second byte does not fit it
// (an overlong form, an encoded surrogate, beyond U+10FFFF) is one replacement together with that
// byte, a sequence the input ends in is one with all its continuation bytes, and every other byte
// out of place is one. A broken sequence never swallows a byte that is no continuation byte.
char32_t NextUtf8CodePoint(std::string_view bytes, std::size_t& index);

void PutUtf16(char32_t codePoint, BoundedOutput<wchar_t>& out);
void PutUtf8(char32_t codePoint, BoundedOutput<char>& out);

// Both return the size the whole conversion needs and write as much as `capacity` allows.
std::size_t EncodeUtf8(std::wstring_view units, char* out, std::size_t capacity);
std::size_t DecodeUtf8(std::string_view bytes, wchar_t* out, std::size_t capacity);

}  // namespace platform
