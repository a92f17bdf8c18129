// Windows-1252, the ANSI code page of the emulation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Returns the size the whole conversion needs and writes as much as `capacity` allows. Each
// UTF-16 unit converts on its own, so a surrogate pair is two characters. A character the code
// page lacks becomes its best fit, if `bestFit` and it has one (Latin letters without their
// marks, fullwidth forms as ASCII), otherwise `defaultChar`, which sets `usedDefaultChar`.
std::size_t EncodeWindows1252(std::wstring_view units, bool bestFit, char defaultChar,
                              bool& usedDefaultChar, char* out, std::size_t capacity);
std::size_t DecodeWindows1252(std::string_view bytes, wchar_t* out, std::size_t capacity);

std::wstring Windows1252ToWide(std::string_view bytes);

}  // namespace platform
