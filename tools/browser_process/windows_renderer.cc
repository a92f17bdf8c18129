#include "browser_process/windows_renderer.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace browser_process {
namespace {

namespace fs = std::filesystem;

constexpr char kChildProgram[] = "tessaly-child.exe";

// Words separated by spaces: the build has checked that no value holds one.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The program `name` in the first folder of `searchPath` that holds it, as a shell finds it.
std::optional<fs::path> FindProgram(const std::string& name, const std::string& searchPath) {
  std::istringstream folders(searchPath);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    std::error_code error;
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

WindowsBuild WindowsBuild::OfSourceTree() {
  const char* path = std::getenv("PATH");
  return {TESSALY_WINDOWS_BUILD_DIR, path ? path : ""};
}

fs::path WindowsBuild::installedChild() const { return installation() / kChildProgram; }

std::optional<ChildOptions> WindowsRendererOptions(const WindowsBuild& build,
                                                   const std::string& exe, std::string* error) {
  const fs::path child = exe.empty() ? build.installedChild() : fs::path(exe);
  std::error_code failure;
  if (!fs::is_regular_file(child, failure)) {
    *error = exe.empty() ? "there is no Windows installation in " + build.installation().string() +
                               " (scripts/build-windows builds it)"
                         : "cannot find the Windows renderer " + exe;
    return std::nullopt;
  }
  const std::optional<fs::path> wine = FindProgram("wine", build.searchPath);
  if (!wine) {
    *error = "cannot find wine on PATH (scripts/build-windows installs it)";
    return std::nullopt;
  }
  if (!fs::is_regular_file(build.winePrefix() / "system.reg", failure)) {
    *error = "there is no Wine prefix in " + build.winePrefix().string() +
             " (scripts/build-windows makes it)";
    return std::nullopt;
  }

  ChildOptions options;
  options.childPath = fs::absolute(child, failure).string();
  options.launcher = {wine->string()};
  options.environment = Words(TESSALY_WINE_VARIABLES);
  options.environment.push_back("WINEPREFIX=" + fs::absolute(build.winePrefix()).string());
  options.unsetVariables = Words(TESSALY_WINE_UNSET);
  // The first Wine program of a session starts Wine's server and services, which keep every
  // descriptor it had for as long as they run: the renderer's end of the channel too, so that
  // the host would not see the channel close when the renderer ends. So another program goes
  // first (once the services run, a later program starts none): the one that sets how the
  // prefix opens "mailto:" links, the shell's "open", with the opener that TESSALY_SHELL_OPEN
  // names, as on POSIX (wine-mail.reg.in).
  options.prepare = {wine->string(), "reg", "import", TESSALY_WINE_MAIL_SETTINGS};
  return options;
}

}  // namespace browser_process
