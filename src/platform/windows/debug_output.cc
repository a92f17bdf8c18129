#include <cstring>
#include <memory>

#include "platform/debug_output_sink.h"
#include "platform/win32.h"

namespace {

// Debug output that a sink writes itself goes to the debugger only, or it would come back to
// the sink without end.
thread_local bool delivering = false;

std::string ansiToUtf8(const char* text, std::size_t size) {
  if (size == 0) return {};
  const int count = static_cast<int>(size);
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, count, wide.data(), needed);
  return platform::WideToUtf8(wide);
}

// OutputDebugString* hands its text to a debugger as an exception that carries the length
// (with the NUL) and the address of the narrow text; without a debugger the system swallows the
// exception again. A vectored handler sees it first, and lets it go on its way.
LONG CALLBACK watchDebugOutput(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  if (record.ExceptionCode != DBG_PRINTEXCEPTION_C || record.NumberParameters < 2 || delivering) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const std::shared_ptr<const platform::DebugOutputSink> sink = platform::CurrentDebugOutputSink();
  if (!sink) return EXCEPTION_CONTINUE_SEARCH;
  const auto* text = reinterpret_cast<const char*>(record.ExceptionInformation[1]);
  const auto size = static_cast<std::size_t>(record.ExceptionInformation[0]);
  delivering = true;
  try {
    (*sink)(ansiToUtf8(text, strnlen(text, size)));
  } catch (...) {
    // No exception may leave an exception handler; the text still reaches the debugger.
  }
  delivering = false;
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The handler stays once added: removing it could pull it from under a thread inside it.
void platform::WatchDebugOutput() {
  static bool watching = false;
  if (!watching) watching = AddVectoredExceptionHandler(1, watchDebugOutput) != nullptr;
}
