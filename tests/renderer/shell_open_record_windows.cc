// The program that the shell's "open" of a mail link starts in the renderer's tests on Windows,
// registered as `"PROGRAM" "%1"`: appends "1:", the text the shell put for %1 (UTF-8) and a line
// end to the file that SHELL_OPEN_RECORD names. That text is taken from the command line as it
// stands, not split by the rules of the C runtime: by those a URL that ends in a backslash
// would escape the closing quote. Without the variable it writes nothing and ends with 1.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32.h"

namespace {

// What follows the quoted program name and one blank, without the quotes around it.
std::wstring_view FirstArgumentAsGiven(std::wstring_view commandLine) {
  if (commandLine.empty() || commandLine.front() != L'"') return {};
  const std::size_t programEnd = commandLine.find(L'"', 1);
  if (programEnd == std::wstring_view::npos || programEnd + 2 > commandLine.size()) return {};
  std::wstring_view argument = commandLine.substr(programEnd + 2);
  if (argument.size() >= 2 && argument.front() == L'"' && argument.back() == L'"') {
    argument = argument.substr(1, argument.size() - 2);
  }
  return argument;
}

}  // namespace

int main() {
  std::wstring record(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"SHELL_OPEN_RECORD", record.data(),
                                               static_cast<DWORD>(record.size()));
  if (length == 0 || length >= record.size()) return 1;
  record.resize(length);
  const std::string line =
      "1:" + platform::WideToUtf8(std::wstring(FirstArgumentAsGiven(GetCommandLineW()))) + "\n";
  HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == line.size() ? 0 : 1;
}
