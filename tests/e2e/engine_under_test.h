// The renderer engines the end-to-end cases run on: the stand-in engine's tessaly-child and,
// where the WebKit back end is built, tessaly-webkit with the system's extension. Every case is
// written once and instantiated for each engine (instance names end in headless or webkit).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "host_process.h"
#include "temporary_log_directory.h"

namespace renderer_e2e {

enum class Engine { kHeadless, kWebKit };

// What tessaly-host's --engine calls it, and the end of each instance's name.
std::string EngineName(Engine engine);
std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info);
// So that GoogleTest names the engine of a failing case.
void PrintTo(Engine engine, std::ostream* out);
// The engines this build has.
std::vector<Engine> BuiltEngines();

// How long the host or driver waits for any one thing: a WebKit renderer starts three
// processes, which on a loaded two-core machine can take seconds.
int WaitLimitMs(Engine engine);

// NAME=VALUE for a renderer of this engine beyond the test's own environment: for WebKit, the
// X display that every test of the program shares (started on first use, ended at exit).
std::vector<std::string> RendererEnvironment(Engine engine);
std::map<std::string, std::string> RendererEnvironmentMap(Engine engine);

// The engine's renderer copied into a fresh directory with `configIni` (if any) beside it: a
// renderer reads its configuration and writes its log in its own directory. For the stand-in
// engine that is a copy of the build's installation; for WebKit the directory holds
// tessaly-webkit and the extension alone (their other libraries are found by absolute paths).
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

// How the driver starts the engine's renderer at `path` (empty: the installed tessaly-child).
browser_process::DriverOptions DriverOptionsFor(Engine engine, const std::string& path);

// Runs tessaly-host with `args` on the engine's renderer: `renderer`'s, or the installed one.
test_support::HostRun RunHostOn(Engine engine, const std::vector<std::string>& args,
                                const StagedRenderer* renderer = nullptr);

// A case run once per engine.
class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  Engine engine() const { return GetParam(); }
};

}  // namespace renderer_e2e
