/*
 * Fills a private folder with links to the web-process extensions found beside the executable. An
 * entry that cannot be resolved or linked is passed over, and the folder is returned all the same.
 */
#include "standin/webkit/ui/extension_folder.h"

#include <filesystem>
#include <system_error>

namespace webkit_ui {

std::unique_ptr<ExtensionFolder> ExtensionFolder::Create(const std::string& executableDirectory,
                                                         std::string* error) {
  namespace fs = std::filesystem;
  std::unique_ptr<platform::PrivateFolder> privateFolder =
      platform::PrivateFolder::Create("tessaly-webkit", error);
  if (!privateFolder) {
    *error = "cannot make a folder for the web-process extensions: " + *error;
    return nullptr;
  }
  std::unique_ptr<ExtensionFolder> folder(new ExtensionFolder(std::move(privateFolder)));
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(executableDirectory, failure)) {
    const std::string name = entry.path().filename().string();
    // Both ends of the name count: libtessaly_webkit_a.so is linked, while libtessaly_webkit.so.1
    // has the extension ".1" and is skipped.
    if (name.rfind(kExtensionPrefix, 0) != 0 || entry.path().extension() != ".so") continue;
    // Gives an absolute path, which a link needs when it lies in another folder.
    const fs::path target = fs::canonical(entry.path(), failure);
    if (failure) continue;
    fs::create_symlink(target, fs::path(folder->path()) / name, failure);
  }
  return folder;
}

}  // namespace webkit_ui
