// The Windows build's sub-process entry: as on POSIX, a renderer loads the headless engine from
// beside the engine library, and every other kind of process stays clear of it.
#include <cstdio>
#include <string>
#include <utility>

#include "platform/win32.h"
#include "standin/core/backend.h"
#include "standin/core/sub_process.h"

namespace {

// The folder of this library, wherever it was installed; empty if Windows cannot say.
std::wstring EngineLibraryFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&CefExecuteProcessWithApiVersion), &self)) {
    return {};
  }
  // Installation folders may be deeper than MAX_PATH.
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.erase(path.find_last_of(L"\\/") + 1);
  return path;
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return "error " + std::to_string(error) +
         (message.empty() ? std::string() : ", " + platform::WideToUtf8(message));
}

// Loaded only for renderers: every other kind of process stays clear of the script engine.
engine::Backend* LoadHeadlessBackend() {
  const std::wstring path =
      EngineLibraryFolder() + platform::Utf8ToWide(engine::kHeadlessLibraryName);
  const std::string shownPath = platform::WideToUtf8(path);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "tessaly: this build has no renderer: there is no renderer engine %s\n",
                 shownPath.c_str());
    return nullptr;
  }
  // Its own libraries are looked for beside it first, as this one's are beside the executable.
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) {
    std::fprintf(stderr, "tessaly: cannot load the renderer engine %s: %s\n", shownPath.c_str(),
                 SystemMessage(GetLastError()).c_str());
    return nullptr;
  }
  return engine::BackendFromFactory(
      reinterpret_cast<engine::BackendFactory>(
          reinterpret_cast<void*>(GetProcAddress(library, engine::kHeadlessBackendSymbol))),
      shownPath);
}

}  // namespace

int CefExecuteProcessWithApiVersion(int apiVersion, const CefMainArgs& args,
                                    CefRefPtr<CefApp> application, void* windowsSandboxInfo) {
  return engine::ExecuteProcess(apiVersion, args, std::move(application), LoadHeadlessBackend);
}
