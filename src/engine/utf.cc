#include "engine/utf.h"

#include <cstdint>
#include <type_traits>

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

}  // namespace engine
