#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/win32.h"

namespace {

// Nothing here shows system error dialogs; the mode is kept so callers get Windows' answers.
std::atomic<UINT> errorMode{0};

}  // namespace

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || *name == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string utf8Name = platform::WideToUtf8(name);
  const int result = value == nullptr
                         ? unsetenv(utf8Name.c_str())
                         : setenv(utf8Name.c_str(), platform::WideToUtf8(value).c_str(), 1);
  if (result != 0) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

UINT SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

// The pseudo-handle: -1, meaning "this process" wherever a process handle is taken.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }
