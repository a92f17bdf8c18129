// The Windows rules for reading a command line back into arguments, as the reference that the
// quoting is checked against: on Windows the system's own split, elsewhere a copy of its rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

#ifdef _WIN32

// An empty line would give the running program's path instead of an empty program.
inline std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line) {
  if (line.empty()) return {L""};
  const std::wstring text(line);
  int count = 0;
  LPWSTR* elements = CommandLineToArgvW(text.c_str(), &count);
  std::vector<std::wstring> arguments;
  if (elements == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(elements[i]);
  LocalFree(elements);
  return arguments;
}

#else

inline std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line) {
  const auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  std::vector<std::wstring> arguments;
  std::size_t i = 0;

  // The program: between quotes, or up to the first blank; backslashes are plain characters.
  std::wstring program;
  if (i < line.size() && line[i] == L'"') {
    for (++i; i < line.size() && line[i] != L'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !isBlank(line[i]); ++i) program += line[i];
  }
  arguments.push_back(program);

  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::wstring argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t backslashes = 0;
        for (; i < line.size() && line[i] == L'\\'; ++i) ++backslashes;
        if (i < line.size() && line[i] == L'"') {
          argument.append(backslashes / 2, L'\\');
          if (backslashes % 2 == 1) {
            argument += L'"';
            ++i;
          }
        } else {
          argument.append(backslashes, L'\\');
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          argument += L'"';
          quoted = false;
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += line[i++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

#endif
