#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/win32.h"

namespace {

// The main program's handle, which the loader keeps for the life of the process; opening it
// again only bumps a count that the matching close takes back.
HMODULE mainProgramHandle() {
  static const HMODULE handle = [] {
    void* opened = dlopen(nullptr, RTLD_LAZY);
    if (opened != nullptr) dlclose(opened);
    return opened;
  }();
  return handle;
}

struct MainModulePath {
  std::mutex mutex;
  std::optional<std::wstring> path;
};

MainModulePath& mainModulePath() {
  static MainModulePath* const path = new MainModulePath;
  return *path;
}

std::wstring executablePath() {
  {
    MainModulePath& set = mainModulePath();
    std::lock_guard lock(set.mutex);
    if (set.path) return *set.path;
  }
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return platform::Utf8ToWide(path.native());
}

}  // namespace

void platform::SetMainModulePath(std::string_view path) {
  MainModulePath& set = mainModulePath();
  std::lock_guard lock(set.mutex);
  set.path = Utf8ToWide(path);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return mainProgramHandle();
  const std::string name = platform::WideToUtf8(moduleName);
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A module handle carries no reference of its own on Windows either.
  dlclose(handle);
  return handle;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (module != nullptr && module != mainProgramHandle()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::wstring path = executablePath();
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (path.size() < size) {
    path.copy(fileName, path.size());
    fileName[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
  }
  // Cut to the buffer, still terminated, and the whole buffer reported as used.
  if (size > 0) {
    path.copy(fileName, size - 1);
    fileName[size - 1] = L'\0';
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
