// UTF-16 (char16_t) to and from UTF-8 for the engine's strings and the wire codec. The
// conversion itself is the platform layer's; text that is all ASCII, the common case, is
// converted here without the detour through wide strings.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Appends the UTF-8 form of `text`; unpaired surrogates become U+FFFD.
void AppendUtf8(std::u16string_view text, std::string& out);
// Invalid sequences become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);
void AppendUtf16(std::string_view utf8, std::u16string& out);

}  // namespace engine
