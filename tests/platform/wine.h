// Whether the Windows calls come from Wine, the independent implementation the Windows build is
// tested on. Where Wine is known to differ from what Windows documents, a test skips that check
// under Wine and says why; on Windows and on POSIX every check runs.
#pragma once

#include "platform/win32.h"

inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}
