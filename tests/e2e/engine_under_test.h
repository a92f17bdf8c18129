// The renderer engines the end-to-end cases run on: the stand-in engine's tessaly-child, where
// the WebKit back end is built tessaly-webkit with the system's extension, and the Windows
// build's tessaly-child.exe under Wine. Every case is written once and instantiated for each
// engine (instance names end in headless, webkit or windows). The Windows instances run where
// scripts/test-windows has made the Windows build; elsewhere they are skipped and say why.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "host_process.h"
#include "temporary_log_directory.h"

namespace renderer_e2e {

enum class Engine { kHeadless, kWebKit, kWindows };

// What tessaly-host's --engine calls it, and the end of each instance's name.
std::string EngineName(Engine engine);
std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info);
// So that GoogleTest names the engine of a failing case.
void PrintTo(Engine engine, std::ostream* out);
// The engines this build has, the Windows one included.
std::vector<Engine> BuiltEngines();
// Why the engine's renderer cannot run here (the Windows build is missing or has no renderer
// engine yet); empty when it can. A case skips then, unless the run says the renderer must be
// there (TESSALY_WINDOWS_RENDERER_REQUIRED, set by scripts/test-windows right after building
// it), where the reason is also a failure: a broken installation must not pass as skipped.
std::optional<std::string> Unavailable(Engine engine);
// The Windows build's installation, which the Windows renderers are copies of.
std::filesystem::path WindowsInstallation();
// The stand-in engine's DOM, on Linux or built for Windows: no actions, no screenshots.
bool IsStandIn(Engine engine);

// How long the host or driver waits for any one thing: a WebKit renderer starts three
// processes, and Wine its server and services when none run yet, which on a loaded two-core
// machine can take seconds.
int WaitLimitMs(Engine engine);

// NAME=VALUE for a renderer of this engine beyond the test's own environment: for WebKit, the
// X display that every test of the program shares (started on first use, ended at exit).
std::vector<std::string> RendererEnvironment(Engine engine);
std::map<std::string, std::string> RendererEnvironmentMap(Engine engine);

// The engine's renderer copied into a fresh directory with `configIni` (if any) beside it: a
// renderer reads its configuration and writes its log in its own directory. For the stand-in
// engine that is a copy of the build's installation (of the Windows build's, for Windows); for
// WebKit the directory holds tessaly-webkit and the extension alone (their other libraries are
// found by absolute paths).
class StagedRenderer {
 public:
  explicit StagedRenderer(Engine engine, const std::string& configIni = {});

  std::string path() const { return path_; }
  std::filesystem::path logFile() const {
    return directory_.path() / "log" / "tessaly" / "tessaly.log";
  }
  const std::filesystem::path& directory() const { return directory_.path(); }

 private:
  test_support::TemporaryLogDirectory directory_;
  std::string path_;
};

// The renderer of an unconfigured copy of the engine's installation, shared by the tests of the
// program that need no installation of their own.
std::string SharedRenderer(Engine engine);

// How the driver starts the engine's renderer at `path` (empty: the shared one).
browser_process::DriverOptions DriverOptionsFor(Engine engine, const std::string& path);

// Runs tessaly-host with `args` on the engine's renderer: `renderer`'s, or the installed one.
test_support::HostRun RunHostOn(Engine engine, const std::vector<std::string>& args,
                                const StagedRenderer* renderer = nullptr);

// The engine of a case's parameter: the parameter itself, or the first of a tuple.
inline Engine EngineOf(Engine engine) { return engine; }
template <class... Rest>
Engine EngineOf(const std::tuple<Engine, Rest...>& parameter) {
  return std::get<0>(parameter);
}

// A case run once per engine (and per value of the rest of its parameter), skipped where the
// engine's renderer cannot run.
template <class Parameter>
class EngineCase : public ::testing::TestWithParam<Parameter> {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> why = Unavailable(engine())) GTEST_SKIP() << *why;
  }
  Engine engine() const { return EngineOf(this->GetParam()); }
};

using EngineTest = EngineCase<Engine>;

}  // namespace renderer_e2e
