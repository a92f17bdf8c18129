#include "platform/command_line.h"

namespace platform {

namespace {

// What ends an unquoted program. Nothing else calls for quotes: a program quoted for any other
// character would lose its own quotes for nothing.
constexpr std::wstring_view kProgramBlanks = L" \t";

}  // namespace

std::wstring QuoteProgram(std::wstring_view program) {
  const bool needsQuotes = program.empty() || program.front() == L'"' ||
                           program.find_first_of(kProgramBlanks) != program.npos;
  if (!needsQuotes) return std::wstring(program);
  std::wstring quoted = L"\"";
  for (const wchar_t c : program) {
    if (c != L'"') quoted += c;
  }
  quoted += L'"';
  return quoted;
}

std::wstring QuoteArgument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == argument.npos) {
    return std::wstring(argument);
  }
  // Backslashes are literal unless a quote follows them: only there are they doubled, plus one
  // more to escape a quote that belongs to the argument.
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(2 * backslashes + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += L' ';
    line += i == 0 ? QuoteProgram(arguments[i]) : QuoteArgument(arguments[i]);
  }
  return line;
}

}  // namespace platform
