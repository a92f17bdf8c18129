#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win32.h"
#include "platform/windows_1252.h"

namespace {

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const platform::DebugOutputSink> sink;
};

// Never destroyed: objects torn down at exit may still write debug output.
SinkSlot& sinkSlot() {
  static SinkSlot* const slot = new SinkSlot;
  return *slot;
}

void writeToStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void deliver(std::string_view utf8) {
  std::shared_ptr<const platform::DebugOutputSink> sink;
  {
    SinkSlot& slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    sink = slot.sink;
  }
  // Called outside the lock, so a sink may itself write debug output or replace the sink.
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

namespace platform {

void SetDebugOutputSink(DebugOutputSink sink) {
  std::shared_ptr<const DebugOutputSink> replacement;
  if (sink) replacement = std::make_shared<const DebugOutputSink>(std::move(sink));
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  slot.sink = std::move(replacement);
}

}  // namespace platform
