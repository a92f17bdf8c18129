// The folder WebKit loads the web-process extensions from.
//
// WebKit loads every shared library in that folder into each web process, and the executable's
// own folder holds other libraries too (an installation's engine and platform libraries, a
// build's every library). So the extensions are named in a private folder of their own: a link
// to each library beside the executable whose name starts with kExtensionPrefix. The extension
// finds its installation through the link's target, so config.ini and the log stay beside it.
#pragma once

#include <memory>
#include <string>

#include "platform/posix/private_folder.h"

namespace webkit_ui {

class ExtensionFolder {
 public:
  static constexpr const char* kExtensionPrefix = "libtessaly_webkit";

  // Links the extensions found in `executableDirectory` in a private folder of this process
  // (see platform::PrivateFolder: what killed processes left is removed first); empty, with
  // `error` set, when it cannot be made.
  static std::unique_ptr<ExtensionFolder> Create(const std::string& executableDirectory,
                                                 std::string* error);
  // Removes the links and the folder, as the private folder goes.
  ~ExtensionFolder() = default;
  ExtensionFolder(const ExtensionFolder&) = delete;
  ExtensionFolder& operator=(const ExtensionFolder&) = delete;

  const std::string& path() const { return folder_->path(); }

 private:
  explicit ExtensionFolder(std::unique_ptr<platform::PrivateFolder> folder)
      : folder_(std::move(folder)) {}
  std::unique_ptr<platform::PrivateFolder> folder_;
};

}  // namespace webkit_ui
