// A renderer given a config.ini of the host's choosing for one run, or none. The renderer reads
// the config.ini beside its own executable and writes its log in the log folder there, so the
// renderer is started from a private folder (0700, removed when the run ends) that holds
// links to (or copies of) the renderer and the libraries beside it that it loads, the
// config.ini, and a link "log" to the folder the log is to be kept in.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/private_folder.h"

namespace host_tool {

class ConfiguredRenderer {
 public:
  // Stages `childPath` with `configIni` as its config.ini and its log under `logFolder`
  // (made if missing), or without a config.ini, its log folder inside the staged one, when
  // `configIni` is empty; empty, with `error` set, when that cannot be done.
  static std::unique_ptr<ConfiguredRenderer> Stage(const std::filesystem::path& childPath,
                                                   const std::optional<std::string>& configIni,
                                                   const std::filesystem::path& logFolder,
                                                   std::string* error);
  ~ConfiguredRenderer();
  ConfiguredRenderer(const ConfiguredRenderer&) = delete;
  ConfiguredRenderer& operator=(const ConfiguredRenderer&) = delete;

  // The staged renderer to start.
  const std::filesystem::path& childPath() const { return childPath_; }

 private:
  explicit ConfiguredRenderer(std::unique_ptr<platform::PrivateFolder> owned)
      : owned_(std::move(owned)), folder_(owned_->path()) {}

  // Removed with this object, or by a later run when the host was killed.
  std::unique_ptr<platform::PrivateFolder> owned_;
  std::filesystem::path folder_;
  std::filesystem::path childPath_;
};

}  // namespace host_tool
