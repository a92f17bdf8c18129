// The sub-process entry of an engine library for one test: instead of running a sub-process it
// starts comspec_report.exe beside the executable, as an engine's sub-process may start programs
// of its own, and returns that program's exit code.
#include <string>

#include "engine/cef_app.h"
#include "platform/win32.h"

int CefExecuteProcessWithApiVersion(int apiVersion, const CefMainArgs& args,
                                    CefRefPtr<CefApp> application, void* windowsSandboxInfo) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program = self;
  program.erase(program.rfind(L'\\') + 1);
  program += L"comspec_report.exe";
  std::wstring commandLine = L"\"" + program + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 3;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}
