// Writes the ComSpec it was started with, in UTF-8, into comspec.txt beside itself.
#include <fstream>
#include <string>

#include "platform/win32.h"

int wmain() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring report = self;
  report.erase(report.rfind(L'\\') + 1);
  report += L"comspec.txt";

  const DWORD size = GetEnvironmentVariableW(L"ComSpec", nullptr, 0);
  if (size == 0) return 4;
  std::wstring comSpec(size, L'\0');
  comSpec.resize(GetEnvironmentVariableW(L"ComSpec", comSpec.data(), size));
  std::ofstream out(platform::WidePath(report), std::ios::binary);
  out << platform::WideToUtf8(comSpec);
  return out.good() ? 0 : 5;
}
