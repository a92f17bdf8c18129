/*
 * Fills a folder with the build's installation, by hard links or copies, and keeps one such folder
 * for all tests that can share it.
 */
#include "installation.h"

#include <system_error>

#include "temporary_log_directory.h"

namespace test_support {

std::filesystem::path BuildInstallation() { return TESSALY_INSTALLATION_DIR; }

void CopyInstallation(const std::filesystem::path& target, const std::filesystem::path& from) {
  namespace fs = std::filesystem;
  fs::create_directories(target);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path name = entry.path().filename();
    if (name == "config.ini" || name == "log") continue;
#ifndef _WIN32
    std::error_code linkError;
    // A failed link, as for a directory or across file systems, falls through to the recursive
    // copy.
    fs::create_hard_link(entry.path(), target / name, linkError);
    if (!linkError) continue;
#endif
    fs::copy(entry.path(), target / name, fs::copy_options::recursive);
  }
}

std::string SharedInstalledChild() {
  // Both statics are set once; the folder lasts until the program exits.
  static const TemporaryLogDirectory directory;
  static const std::string child = [] {
    CopyInstallation(directory.path());
    return (directory.path() / kChildProgramName).string();
  }();
  return child;
}

}  // namespace test_support
