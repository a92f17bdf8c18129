#include "startup/config.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "log/setup.h"
#include "platform/win32.h"
#include "renderer/url_filter.h"
#include "startup/module_directory.h"

namespace {

constexpr DWORD kFirstFilterBufferSize = 4096;
constexpr DWORD kFilterBufferLimit = 52'428'800;

}  // namespace

void InitLogAndConfig() { InitLogAndConfigIn(GetModuleDirectory()); }

void InitLogAndConfigIn(const std::wstring& moduleDirectory) {
  const std::wstring configPath = moduleDirectory + L"config.ini";
  const std::wstring logDirectory =
      moduleDirectory + L"log" + platform::kPathSeparator + L"tessaly" + platform::kPathSeparator;
  try {
    std::filesystem::create_directories(platform::WidePath(logDirectory));
    const std::wstring logFile = logDirectory + L"tessaly.log";
    const int level = static_cast<int>(
        GetPrivateProfileIntW(L"Log", L"Level", comlib::log::kLoggingOff, configPath.c_str()));
    comlib::log::setUpRootLogger(logFile, level);
  } catch (const std::exception&) {
    // Logging is a diagnostic aid: without it the process still does its work.
  }
  // Read apart from the logging set-up, so that an installation directory where no log can be
  // written still keeps its navigation policy.
  try {
    g_urlFilter = ReadUrlFilter(configPath);
  } catch (const std::exception&) {
  }
}

std::wstring ReadUrlFilter(const std::wstring& configPath) {
  for (DWORD size = kFirstFilterBufferSize;; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD copied = GetPrivateProfileStringW(L"UrlFilter", L"BeforeNavigation", L"",
                                                  buffer.data(), size, configPath.c_str());
    // Size - 1 means the value may have been cut at the end of the buffer.
    if (copied != size - 1) return std::wstring(buffer.data());
    if (size * 2 > kFilterBufferLimit) return {};
  }
}
