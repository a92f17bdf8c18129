#include "standin/webkit/ui/extension_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace webkit_ui {

std::unique_ptr<ExtensionFolder> ExtensionFolder::Create(const std::string& executableDirectory,
                                                         std::string* error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  const fs::path base = fs::temp_directory_path(failure);
  std::string pattern = ((failure ? fs::path("/tmp") : base) / "tessaly-webkit.XXXXXX").string();
  // mkdtemp makes the folder 0700: no other user can put a library of theirs into it.
  if (!mkdtemp(pattern.data())) {
    *error =
        "cannot make a folder for the web-process extensions: " + std::string(std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<ExtensionFolder> folder(new ExtensionFolder(pattern));
  for (const fs::directory_entry& entry : fs::directory_iterator(executableDirectory, failure)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kExtensionPrefix, 0) != 0 || entry.path().extension() != ".so") continue;
    const fs::path target = fs::canonical(entry.path(), failure);
    if (failure) continue;
    fs::create_symlink(target, fs::path(folder->path_) / name, failure);
  }
  return folder;
}

ExtensionFolder::~ExtensionFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace webkit_ui
