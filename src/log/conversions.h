// UTF-16 text to narrow text, for log records, file paths and bytes that are compared.
#pragma once

#include <string>

namespace comlib::log {

// In the system's ANSI code page; characters it cannot represent become its replacement
// character. The result ends at the first NUL of the input.
std::string wideToAnsi(const std::wstring& text);

// In UTF-8. The result ends at the first NUL of the input.
std::string wideToUtf8(const std::wstring& text);

}  // namespace comlib::log
