#include "platform/command_line.h"

#include <mutex>
#include <optional>

#include "platform/read_file.h"
#include "platform/win32.h"

namespace platform {

namespace {

constexpr std::wstring_view kBlanks = L" \t\n\v";

struct RecordedCommandLine {
  std::mutex mutex;
  std::optional<std::wstring> text;
};

// Never destroyed, as the text GetCommandLineW hands out stays valid to the end of the process.
RecordedCommandLine& recorded() {
  static RecordedCommandLine* const commandLine = new RecordedCommandLine;
  return *commandLine;
}

std::vector<std::wstring> argumentsFromProc() {
  std::vector<std::wstring> arguments;
  const std::optional<std::string> bytes = ReadFileBytes("/proc/self/cmdline");
  if (!bytes) return arguments;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    // A NUL ends each argument: "a\0\0b\0" yields "a", "" and "b", so empty arguments survive.
    const std::size_t end = rest.find('\0');
    arguments.push_back(Utf8ToWide(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return arguments;
}

}  // namespace

std::wstring QuoteProgram(std::wstring_view program) {
  const bool needsQuotes = program.empty() || program.find_first_of(kBlanks) != program.npos ||
                           program.front() == L'"';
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

void SetCommandLineFromArgv(int argc, const char* const* argv) {
  std::vector<std::wstring> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToWide(argv[i]));
  RecordedCommandLine& commandLine = recorded();
  std::lock_guard lock(commandLine.mutex);
  commandLine.text = JoinCommandLine(arguments);
}

}  // namespace platform

LPWSTR GetCommandLineW() {
  platform::RecordedCommandLine& commandLine = platform::recorded();
  std::lock_guard lock(commandLine.mutex);
  // If /proc cannot be read, the empty line is recorded too and not tried again.
  if (!commandLine.text) {
    commandLine.text = platform::JoinCommandLine(platform::argumentsFromProc());
  }
  return commandLine.text->data();
}
