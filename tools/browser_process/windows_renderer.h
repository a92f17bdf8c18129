// The Windows build's renderer, tessaly-child.exe, as the browser process starts it: under Wine,
// in the Wine prefix of the Windows build (BUILD-WINDOWS/wine-prefix), with Wine's environment
// from scripts/wine-environment, from the build's installation (BUILD-WINDOWS/install) or a copy
// of it. scripts/build-windows makes all three.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "browser_process/child_process.h"

namespace browser_process {

struct WindowsBuild {
  std::filesystem::path directory;  // BUILD-WINDOWS
  std::string searchPath;           // where wine is looked for, as PATH

  // build-windows of the source tree this program was built from, and the PATH it runs with.
  static WindowsBuild OfSourceTree();

  std::filesystem::path installation() const { return directory / "install"; }
  std::filesystem::path installedChild() const;
  std::filesystem::path winePrefix() const { return directory / "wine-prefix"; }
};

// How to start the renderer `exe` (empty: the installation's) under Wine; empty, with `error`
// saying what is missing and which command makes it, when the renderer, wine or the prefix is
// not there.
std::optional<ChildOptions> WindowsRendererOptions(const WindowsBuild& build,
                                                   const std::string& exe, std::string* error);

}  // namespace browser_process
