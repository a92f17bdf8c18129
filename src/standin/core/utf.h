// UTF-16 (char16_t) to and from UTF-8 for the engine's strings and the wire codec. The
// conversion itself is the platform layer's; text that is all ASCII, the common case, is
// converted here without the detour through wide strings. The wire's own form, which keeps
// unpaired surrogates, is converted here in full; only invalid input goes to the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Appends the UTF-8 form of `text`; unpaired surrogates become U+FFFD.
void AppendUtf8(std::u16string_view text, std::string& out);
// Invalid sequences become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);
void AppendUtf16(std::string_view utf8, std::u16string& out);

// The form in which the wire carries UTF-16 text, so that every string arrives as it was sent,
// including the unpaired surrogates that page script may hold: standard UTF-8, except that an
// unpaired surrogate takes the 3-byte form of its value (ED A0..BF 80..BF), which standard UTF-8
// leaves unused. ASCII and other well-formed text give the same bytes as AppendUtf8.
void AppendUtf8KeepingSurrogates(std::u16string_view text, std::string& out);
// Reads that form back onto `out`. A high surrogate's 3-byte form right before a low
// surrogate's is a pair the writer would have written as one 4-byte sequence; the text is then
// refused, with `out` as it was and `splitPairAt` the offset of the pair. Other invalid
// sequences become U+FFFD, just as Utf16FromUtf8 replaces them.
bool AppendUtf16KeepingSurrogates(std::string_view bytes, std::u16string& out,
                                  std::size_t& splitPairAt);

}  // namespace engine
