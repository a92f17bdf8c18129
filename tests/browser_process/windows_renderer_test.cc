// How the Windows build's renderer is started under Wine, and what is said when the renderer,
// wine or the Wine prefix is missing.
#include "browser_process/windows_renderer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using browser_process::WindowsBuild;

// Compares whole entries, so a list with "plain-wine" does not hold "wine". Build depends on that
// to tell the two kinds of wine file apart.
bool Holds(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

class WindowsRenderer : public ::testing::Test {
 protected:
  // A Windows build with what `parts` names: "installation", "wine" (an executable on the
  // search path), "plain-wine" (one that may not be executed), "prefix".
  WindowsBuild Build(const std::vector<std::string>& parts) const {
    const fs::path build = directory_.path() / "build-windows";
    const fs::path bin = directory_.path() / "bin";
    // The folders are made whatever `parts` says, so that cases differ by the files in them and
    // not by which folders exist.
    for (const fs::path& folder : {build / "install", build / "wine-prefix", bin}) {
      fs::create_directories(folder);
    }
    if (Holds(parts, "installation"))
      directory_.Write("build-windows/install/tessaly-child.exe", "");
    if (Holds(parts, "prefix")) directory_.Write("build-windows/wine-prefix/system.reg", "");
    if (Holds(parts, "wine") || Holds(parts, "plain-wine")) {
      const fs::path wine = directory_.Write("bin/wine", "#!/bin/sh\n");
      // The mode is set explicitly because it is the whole difference between the two parts: 0755
      // can be executed, 0644 cannot. When both are named, "wine" wins.
      chmod(wine.c_str(), Holds(parts, "wine") ? 0755 : 0644);
    }
    // The first folder of the search path does not exist, so finding wine means going on past a
    // missing entry to the second one.
    return {build, "/nonexistent:" + bin.string()};
  }

  test_support::TemporaryDirectory directory_;
};

TEST_F(WindowsRenderer, WhatIsMissingIsNamedWithTheCommandThatMakesIt) {
  const std::string build = (directory_.path() / "build-windows").string();
  // An empty `exe` asks for the installed child. The second row has every part and names a program
  // that does not exist, so its error is about that path alone. The fourth row has a wine file
  // that cannot be executed, which must read the same as having none.
  const struct {
    std::vector<std::string> parts;
    std::string exe;
    std::string error;
  } cases[] = {
      {{"wine", "prefix"},
       "",
       "there is no Windows installation in " + build +
           "/install (scripts/build-windows builds it)"},
      {{"installation", "wine", "prefix"},
       "/nonexistent/tessaly-child.exe",
       "cannot find the Windows renderer /nonexistent/tessaly-child.exe"},
      {{"installation", "prefix"},
       "",
       "cannot find wine on PATH (scripts/build-windows installs it)"},
      {{"installation", "plain-wine", "prefix"},
       "",
       "cannot find wine on PATH (scripts/build-windows installs it)"},
      {{"installation", "wine"},
       "",
       "there is no Wine prefix in " + build + "/wine-prefix (scripts/build-windows makes it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Build adds files and removes none, and the rows share one directory. Without this the third
    // row would find the executable wine that the first row wrote, and would not fail as it
    // should.
    for (const char* folder : {"build-windows", "bin"}) fs::remove_all(directory_.path() / folder);
    std::string error;
    EXPECT_EQ(browser_process::WindowsRendererOptions(Build(c.parts), c.exe, &error), std::nullopt);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(WindowsRenderer, TheRendererRunsUnderWineInThePrefixWithNoDisplay) {
  const WindowsBuild build = Build({"installation", "wine", "prefix"});
  const std::string wine = (directory_.path() / "bin" / "wine").string();
  fs::create_directories(directory_.path() / "copy");
  const fs::path copy = directory_.Write("copy/tessaly-child.exe", "");
  // The empty name must give the installed child. The copy lies outside the installation, which
  // shows that a named program is used where it is and still gets the same launcher and prefix.
  for (const std::string& exe : {std::string(), copy.string()}) {
    SCOPED_TRACE(exe);
    std::string error;
    const std::optional<browser_process::ChildOptions> options =
        browser_process::WindowsRendererOptions(build, exe, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->childPath, exe.empty() ? build.installedChild().string() : exe);
    EXPECT_EQ(options->launcher, std::vector<std::string>{wine});
    EXPECT_TRUE(Holds(options->environment, "WINEPREFIX=" + build.winePrefix().string()));
    EXPECT_TRUE(Holds(options->environment, "WINEARCH=win32"));
    EXPECT_TRUE(Holds(options->environment, "WINEDEBUG=-all"));
    EXPECT_TRUE(Holds(options->unsetVariables, "DISPLAY"));
    // This has to stop the test when it fails, since calling front() on an empty vector is
    // undefined.
    ASSERT_FALSE(options->prepare.empty());
    EXPECT_EQ(options->prepare.front(), wine) << "Wine's services start before the renderer";
  }
}

}  // namespace
