#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <utility>

#include "standin/core/backend.h"
#include "standin/core/sub_process.h"

namespace {

// The headless engine lives beside this library, wherever the two were installed.
std::string HeadlessLibraryPath() {
  Dl_info info{};
  // The address of a function in this library tells which file it was loaded from.
  // "/opt/app/lib.so" is cut to "/opt/app/"; a path without a slash is cut to nothing, leaving the
  // bare library name.
  if (!dladdr(reinterpret_cast<void*>(&CefExecuteProcessWithApiVersion), &info) ||
      !info.dli_fname) {
    return engine::kHeadlessLibraryName;
  }
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  return path + engine::kHeadlessLibraryName;
}

// Loaded only for renderers: every other kind of process stays clear of the script engine.
engine::Backend* LoadHeadlessBackend() {
  const std::string path = HeadlessLibraryPath();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "tessaly: cannot load the renderer engine %s: %s\n", path.c_str(),
                 dlerror());
    return nullptr;
  }
  return engine::BackendFromFactory(reinterpret_cast<engine::BackendFactory>(
                                        dlsym(library, engine::kHeadlessBackendSymbol)),
                                    path);
}

}  // namespace

int CefExecuteProcessWithApiVersion(int apiVersion, const CefMainArgs& args,
                                    CefRefPtr<CefApp> application, void* windowsSandboxInfo) {
  return engine::ExecuteProcess(apiVersion, args, std::move(application), LoadHeadlessBackend);
}
