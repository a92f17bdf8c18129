#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/debug_output_sink.h"
#include "platform/posix/windows_1252.h"
#include "platform/win32.h"

namespace {

void writeToStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void deliver(std::string_view utf8) {
  const std::shared_ptr<const platform::DebugOutputSink> sink = platform::CurrentDebugOutputSink();
  // The sink runs with no lock held, so it may itself write debug output or replace the sink.
  if (sink) {
    (*sink)(utf8);
    return;
  }
  const char* setting = std::getenv("TESSALY_DEBUG_OUTPUT");
  if (setting != nullptr && std::strcmp(setting, "stderr") == 0) writeToStderr(utf8);
}

}  // namespace

// Windows hands a null text to the debugger as an empty one.
void OutputDebugStringA(LPCSTR outputString) {
  deliver(platform::WideToUtf8(platform::Windows1252ToWide(outputString ? outputString : "")));
}

void OutputDebugStringW(LPCWSTR outputString) {
  deliver(platform::WideToUtf8(outputString ? outputString : L""));
}

// The text reaches the sink straight from OutputDebugString*: nothing to watch.
void platform::WatchDebugOutput() {}
