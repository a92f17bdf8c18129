// Arguments joined into one Windows command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program (the first element), for the simpler rule Windows reads it by: up to the first
// blank, or between a pair of quotes, with no escapes. A program that needs the quotes loses any
// quotes of its own, which that rule cannot carry (no Windows file name holds one).
std::wstring QuoteProgram(std::wstring_view program);

// Any later argument, so that the Windows rules for quotes and backslashes read it back unchanged.
std::wstring QuoteArgument(std::wstring_view argument);

// The program and its arguments, separated by single blanks.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace platform
