// On Windows the shell's "open" of a mail link starts the program registered for the scheme:
// here shell_open_record.exe beside the test program, which writes to the file that
// SHELL_OPEN_RECORD names in the environment it inherits.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell_open_recorder.h"

namespace {

constexpr wchar_t kMailCommandKey[] = L"mailto\\shell\\open\\command";

std::wstring RecordingProgram() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"shell_open_record.exe";
}

// The same for every test program, so tests that run at once never see another's, and it stays
// registered after them: in the tests' own prefix, a mail link then opens nothing of the machine.
// In the classes' merged view, as Wine looks the scheme up there before this user's own classes.
void RegisterRecordingProgram() {
  const std::wstring command = L"\"" + RecordingProgram() + L"\" \"%1\"";
  HKEY key = nullptr;
  LSTATUS result = RegCreateKeyExW(HKEY_CLASSES_ROOT, kMailCommandKey, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) {
    result = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // Else the test's mail links would open whatever the machine opens them with.
  ASSERT_EQ(result, ERROR_SUCCESS) << "cannot register the recording program for mail links";
}

}  // namespace

ShellOpenRecorder::ShellOpenRecorder() : record_(directory_.path() / "opened") {
  RegisterRecordingProgram();
  SetEnvironmentVariableW(L"SHELL_OPEN_RECORD", record_.wstring().c_str());
}

ShellOpenRecorder::~ShellOpenRecorder() { SetEnvironmentVariableW(L"SHELL_OPEN_RECORD", nullptr); }
