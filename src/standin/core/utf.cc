#include "standin/core/utf.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/posix/unicode.h"
#include "platform/win32.h"

namespace engine {
namespace {

// Copies the code units narrowed or widened to `To`, and tells whether all were ASCII. Blocks of
// a fixed size with no early exit, between buffers that cannot overlap, let the compiler copy
// many units at a time.
template <class From, class To>
bool CopyIfAscii(const From* __restrict text, std::size_t size, To* __restrict out) {
  constexpr std::size_t kBlock = 16;
  std::uint32_t seen = 0;
  std::size_t i = 0;
  for (; size - i >= kBlock; i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k) {
      const auto unit = static_cast<std::make_unsigned_t<From>>(text[i + k]);
      seen |= unit;
      out[i + k] = static_cast<To>(unit);
    }
  }
  for (; i < size; ++i) {
    const auto unit = static_cast<std::make_unsigned_t<From>>(text[i]);
    seen |= unit;
    out[i] = static_cast<To>(unit);
  }
  return seen < 0x80;
}

}  // namespace

void AppendUtf8(std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  if (CopyIfAscii(text.data(), text.size(), out.data() + start)) return;
  out.resize(start);
  out += platform::WideToUtf8(std::wstring(text.begin(), text.end()));
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string text;
  AppendUtf16(utf8, text);
  return text;
}

void AppendUtf16(std::string_view utf8, std::u16string& out) {
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  if (CopyIfAscii(utf8.data(), utf8.size(), out.data() + start)) return;
  out.resize(start);
  const std::wstring wide = platform::Utf8ToWide(utf8);
  out.append(wide.begin(), wide.end());
}

namespace {

// Units taken at a time by the ASCII fast path of the wire's form.
constexpr std::size_t kAsciiBlock = 16;
constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Copies blocks of ASCII from the front of `text`, up to the first block that holds anything
// else, and tells how many units that was. Writes that block into `out` too. Whole blocks have
// a size fixed at compile time, so each is copied many units at a time.
template <class From, class To>
std::size_t CopyAsciiBlocks(const From* text, std::size_t size, To* out) {
  std::size_t copied = 0;
  while (size - copied >= kAsciiBlock && CopyIfAscii(text + copied, kAsciiBlock, out + copied)) {
    copied += kAsciiBlock;
  }
  if (size - copied < kAsciiBlock && CopyIfAscii(text + copied, size - copied, out + copied)) {
    return size;
  }
  return copied;
}

// The bytes that `unit` takes beyond its first, given the unit before it. A pair takes four
// bytes, not the three that each half would alone, so its low half takes none.
std::uint16_t ExtraBytes(std::uint16_t unit, std::uint16_t before) {
  const bool endsPair = ((unit & 0xFC00) == 0xDC00) & ((before & 0xFC00) == 0xD800);
  return static_cast<std::uint16_t>((unit >= 0x80) + (unit >= 0x800) - 2 * endsPair);
}

// Counted in blocks of a fixed size with no early exit, as CopyIfAscii copies, so that the
// compiler counts many units at a time; a block's count fits the 16 bits that it adds up in.
// The first unit ends no pair.
std::size_t SizeKeepingSurrogates(std::u16string_view text) {
  constexpr std::size_t kCountBlock = 256;
  if (text.empty()) return 0;
  const char16_t* units = text.data();
  std::size_t size = text.size() + ExtraBytes(units[0], 0);
  std::size_t i = 1;
  for (; text.size() - i >= kCountBlock; i += kCountBlock) {
    std::uint16_t block = 0;
    for (std::size_t k = 0; k < kCountBlock; ++k) {
      block = static_cast<std::uint16_t>(block + ExtraBytes(units[i + k], units[i + k - 1]));
    }
    size += block;
  }
  for (; i < text.size(); ++i) size += ExtraBytes(units[i], units[i - 1]);
  return size;
}

// Writes the unit at text[i], or the pair that starts there, and moves `i` past it.
char* PutKeepingSurrogates(std::u16string_view text, std::size_t& i, char* out) {
  const char32_t unit = text[i++];
  if (unit < 0x80) {
    *out++ = static_cast<char>(unit);
    return out;
  }
  if (unit < 0x800) {
    *out++ = static_cast<char>(0xC0 | (unit >> 6));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    return out;
  }
  if (IsHighSurrogate(unit) && i < text.size() && IsLowSurrogate(text[i])) {
    const char32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    return out;
  }
  *out++ = static_cast<char>(0xE0 | (unit >> 12));
  *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  *out++ = static_cast<char>(0x80 | (unit & 0x3F));
  return out;
}

// The code point of the multi-byte sequence at bytes[at] and its `length`, or kNoCodePoint
// where no valid sequence starts. Unlike standard UTF-8, A0..BF after ED are allowed: they are
// the forms of surrogates.
char32_t CodePointAt(std::string_view bytes, std::size_t at, std::size_t& length) {
  platform::Utf8Lead lead;
  if (!platform::ReadUtf8Lead(static_cast<unsigned char>(bytes[at]), lead, true)) {
    return kNoCodePoint;
  }
  length = static_cast<std::size_t>(lead.continuations) + 1;
  if (bytes.size() - at < length) return kNoCodePoint;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < lead.secondLow || second > lead.secondHigh) return kNoCodePoint;
  char32_t codePoint = lead.bits;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(bytes[at + k])) return kNoCodePoint;
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
  }
  return codePoint;
}

// An invalid sequence at bytes[i] and the continuation bytes after it, replaced as
// Utf16FromUtf8 replaces them; no replacement reaches past them, since the next byte begins a
// sequence of its own. The platform reads a sequence that its input ends in differently from
// one that the next byte cuts short, so the stretch is read together with that byte, whose one
// unit is dropped again.
void ReplaceInvalid(std::string_view bytes, std::size_t& i, char16_t*& out) {
  std::size_t end = i + 1;
  while (end < bytes.size() && IsContinuation(bytes[end])) ++end;
  const bool cutShort = end < bytes.size();
  std::u16string replaced = Utf16FromUtf8(bytes.substr(i, end - i + (cutShort ? 1 : 0)));
  if (cutShort) replaced.pop_back();
  out = std::copy(replaced.begin(), replaced.end(), out);
  i = end;
}

// Whether `bytes` begins with the 3-byte form of a low surrogate: ED B0..BF 80..BF.
bool StartsLowSurrogate(std::string_view bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xED &&
         static_cast<unsigned char>(bytes[1]) >= 0xB0 &&
         static_cast<unsigned char>(bytes[1]) <= 0xBF && IsContinuation(bytes[2]);
}

// Reads the sequence at bytes[i] onto `out`, moving both past it; false, with neither moved,
// where a pair was split into two 3-byte forms.
bool ReadKeepingSurrogates(std::string_view bytes, std::size_t& i, char16_t*& out) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (lead < 0x80) {
    *out++ = lead;
    ++i;
    return true;
  }
  std::size_t length;
  const char32_t codePoint = CodePointAt(bytes, i, length);
  if (codePoint == kNoCodePoint) {
    ReplaceInvalid(bytes, i, out);
    return true;
  }
  if (IsHighSurrogate(codePoint) && StartsLowSurrogate(bytes.substr(i + length))) return false;
  i += length;
  if (codePoint < 0x10000) {
    *out++ = static_cast<char16_t>(codePoint);
  } else {
    *out++ = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  }
  return true;
}

}  // namespace

void AppendUtf8KeepingSurrogates(std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  // Sized for ASCII first, the common case, so that such text is read only once.
  out.resize(start + text.size());
  const std::size_t ascii = CopyAsciiBlocks(text.data(), text.size(), out.data() + start);
  if (ascii == text.size()) return;
  const std::u16string_view rest = text.substr(ascii);
  // Every unit takes at least a byte, so each block copied has room even where it stops.
  out.resize(start + ascii + SizeKeepingSurrogates(rest));
  char* to = out.data() + start + ascii;
  for (std::size_t i = 0; i < rest.size();) {
    const std::size_t copied = CopyAsciiBlocks(rest.data() + i, rest.size() - i, to);
    i += copied;
    to += copied;
    // The block that stopped the copy, unit by unit; a pair may end just past it.
    const std::size_t blockEnd = std::min(rest.size(), i + kAsciiBlock);
    while (i < blockEnd) to = PutKeepingSurrogates(rest, i, to);
  }
}

bool AppendUtf16KeepingSurrogates(std::string_view bytes, std::u16string& out,
                                  std::size_t& splitPairAt) {
  const std::size_t start = out.size();
  // No sequence gives more units than it has bytes, so each block copied has room too.
  out.resize(start + bytes.size());
  char16_t* to = out.data() + start;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t copied = CopyAsciiBlocks(bytes.data() + i, bytes.size() - i, to);
    i += copied;
    to += copied;
    const std::size_t blockEnd = std::min(bytes.size(), i + kAsciiBlock);
    while (i < blockEnd) {
      if (!ReadKeepingSurrogates(bytes, i, to)) {
        out.resize(start);
        splitPairAt = i;
        return false;
      }
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

}  // namespace engine
