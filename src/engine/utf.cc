#include "engine/utf.h"

#include <algorithm>

#include "platform/win32.h"

namespace engine {
namespace {

template <class Unit>
bool IsAscii(std::basic_string_view<Unit> text) {
  return std::all_of(text.begin(), text.end(),
                     [](Unit unit) { return static_cast<std::uint32_t>(unit) < 0x80; });
}

}  // namespace

void AppendUtf8(std::u16string_view text, std::string& out) {
  if (IsAscii(text)) {
    out.append(text.begin(), text.end());
    return;
  }
  out += platform::WideToUtf8(std::wstring(text.begin(), text.end()));
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::u16string(utf8.begin(), utf8.end());
  const std::wstring wide = platform::Utf8ToWide(utf8);
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace engine
