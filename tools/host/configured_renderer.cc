#include "configured_renderer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace host_tool {
namespace {

namespace fs = std::filesystem;

// A hard link costs nothing where the folders share a file system; else a copy.
bool Place(const fs::path& from, const fs::path& to, std::error_code& error) {
  fs::create_hard_link(from, to, error);
  if (!error) return true;
  error.clear();
  return fs::copy_file(from, to, error);
}

// The libraries the renderer may look for beside itself: those the project builds beside its
// renderers (the stand-in engine, the WebKit extension), or for a Windows renderer every DLL
// there, since Windows looks for the libraries a program loads beside it first.
bool IsLibraryOf(const fs::path& child, const fs::path& file) {
  const std::string name = file.filename().string();
  if (child.extension() == ".exe") return file.extension() == ".dll";
  return name.starts_with("libtessaly_") && name.ends_with(".so");
}

}  // namespace

std::unique_ptr<ConfiguredRenderer> ConfiguredRenderer::Stage(
    const fs::path& childPath, const std::optional<std::string>& configIni,
    const fs::path& logFolder, std::string* error) {
  std::error_code failure;
  const fs::path child = fs::canonical(childPath, failure);
  if (failure || !fs::is_regular_file(child)) {
    *error = "cannot find the renderer " + childPath.string() +
             (configIni ? " to give it --config" : "");
    return nullptr;
  }
  // A folder of the host's own (0700): no other user can change what the renderer loads.
  std::string folderError;
  std::unique_ptr<platform::PrivateFolder> folder =
      platform::PrivateFolder::Create("tessaly-renderer", &folderError);
  if (!folder) {
    *error = "cannot make a folder for the configured renderer: " + folderError;
    return nullptr;
  }
  std::unique_ptr<ConfiguredRenderer> staged(new ConfiguredRenderer(std::move(folder)));
  const auto fail = [&](const std::string& what) {
    *error = what + ": " + failure.message();
    return nullptr;
  };

  staged->childPath_ = staged->folder_ / child.filename();
  if (!Place(child, staged->childPath_, failure)) return fail("cannot stage " + child.string());
  for (const fs::directory_entry& entry : fs::directory_iterator(child.parent_path(), failure)) {
    if (!entry.is_regular_file() || !IsLibraryOf(child, entry.path())) continue;
    if (!Place(entry.path(), staged->folder_ / entry.path().filename(), failure)) {
      return fail("cannot stage " + entry.path().string());
    }
  }
  if (failure) return fail("cannot read the folder of " + child.string());
  if (!configIni) return staged;

  std::ofstream config(staged->folder_ / "config.ini", std::ios::binary);
  config << *configIni;
  config.close();
  if (!config) {
    failure = std::error_code(errno, std::generic_category());
    return fail("cannot write the renderer's config.ini");
  }

  const fs::path logs = fs::absolute(logFolder, failure);
  if (!failure) fs::create_directories(logs, failure);
  if (failure) return fail("cannot make the log folder " + logFolder.string());
  fs::create_directory_symlink(logs, staged->folder_ / "log", failure);
  if (failure) return fail("cannot link the log folder " + logs.string());
  return staged;
}

ConfiguredRenderer::~ConfiguredRenderer() = default;

}  // namespace host_tool
