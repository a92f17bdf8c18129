// The extension's entry, which WebKit's web process calls once it has loaded the library: the
// system starts here as it starts in its own renderer process, through its process entry with
// a renderer's command line, its installation folder being this library's folder.
#include <dlfcn.h>
#include <stdlib.h>
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "platform/win32.h"
#include "standin/core/backend.h"
#include "standin/webkit/extension/web_host.h"
#include "standin/webkit/extension/webkit_backend.h"
#include "startup/process_entry.h"

namespace {

// This library's own path: config.ini beside it, its log in log/tessaly/ there. WebKit loads it
// through a link in a folder of the UI process's own, so the link is followed to the library.
std::string LibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&webkit_extension::WebHost::Instance), &info) ||
      !info.dli_fname) {
    return {};
  }
  char* resolved = realpath(info.dli_fname, nullptr);
  if (!resolved) return info.dli_fname;
  std::string path = resolved;
  free(resolved);
  return path;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, const GVariant*) {
  const std::string library = LibraryPath();
  if (!library.empty()) platform::SetMainModulePath(library);
  const char* const argv[] = {library.empty() ? "tessaly-webkit-extension" : library.c_str(),
                              "--type=renderer"};
  platform::SetCommandLineFromArgv(2, argv);

  webkit_extension::WebHost::Instance().Attach(extension);
  engine::SetBackend(&webkit_extension::WebKitBackend::Instance());
  wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW);
}
