#include "platform/command_line.h"

#include <mutex>
#include <optional>

#include "platform/posix/read_file.h"
#include "platform/win32.h"

namespace platform {

namespace {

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
    const std::size_t end = rest.find('\0');
    arguments.push_back(Utf8ToWide(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return arguments;
}

}  // namespace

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
  if (!commandLine.text) {
    commandLine.text = platform::JoinCommandLine(platform::argumentsFromProc());
  }
  return commandLine.text->data();
}
