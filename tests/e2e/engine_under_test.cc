#include "engine_under_test.h"

#include <memory>

#include "installation.h"

#ifdef TESSALY_WEBKIT_PATH
#include "browser_process/virtual_display.h"
#endif

namespace renderer_e2e {

std::string EngineName(Engine engine) { return engine == Engine::kWebKit ? "webkit" : "headless"; }

std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info) {
  return EngineName(info.param);
}

void PrintTo(Engine engine, std::ostream* out) { *out << EngineName(engine); }

std::vector<Engine> BuiltEngines() {
#ifdef TESSALY_WEBKIT_PATH
  return {Engine::kHeadless, Engine::kWebKit};
#else
  return {Engine::kHeadless};
#endif
}

int WaitLimitMs(Engine engine) { return engine == Engine::kWebKit ? 20000 : 5000; }

std::vector<std::string> RendererEnvironment(Engine engine) {
#ifdef TESSALY_WEBKIT_PATH
  if (engine != Engine::kWebKit) return {};
  // One server for the whole program: starting one per renderer would cost every case its
  // start, and the renderers share nothing through it but the screen nobody looks at.
  static const std::unique_ptr<browser_process::VirtualDisplay> display = [] {
    std::string error;
    std::unique_ptr<browser_process::VirtualDisplay> started =
        browser_process::VirtualDisplay::Start(10000, &error);
    // A failed start is reported once, in the case that first asks. The static then stays null, so
    // later calls return no variables and do not try again.
    if (!started) ADD_FAILURE() << "cannot start an X display for WebKit: " << error;
    return started;
  }();
  if (display) return display->ClientEnvironment();
#endif
  return {};
}

std::map<std::string, std::string> RendererEnvironmentMap(Engine engine) {
  std::map<std::string, std::string> variables;
  for (const std::string& variable : RendererEnvironment(engine)) {
    const std::size_t equals = variable.find('=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c".
    variables[variable.substr(0, equals)] = variable.substr(equals + 1);
  }
  return variables;
}

StagedRenderer::StagedRenderer(Engine engine, const std::string& configIni) {
  const auto stage = [this](const std::filesystem::path& built) {
    const std::filesystem::path copy = directory_.path() / built.filename();
    std::filesystem::copy_file(built, copy);
    return copy.string();
  };
#ifdef TESSALY_WEBKIT_PATH
  if (engine == Engine::kWebKit) {
    path_ = stage(TESSALY_WEBKIT_PATH);
    stage(TESSALY_WEBKIT_EXTENSION_PATH);
  }
#endif
  // Still empty means that no WebKit binary was staged above.
  if (path_.empty()) {
    test_support::CopyInstallation(directory_.path());
    path_ = (directory_.path() / test_support::kChildProgramName).string();
  }
  if (!configIni.empty()) directory_.Write("config.ini", configIni);
}

browser_process::DriverOptions DriverOptionsFor(Engine engine, const std::string& path) {
  browser_process::DriverOptions options;
  options.child.childPath = path.empty() ? test_support::SharedInstalledChild() : path;
  options.child.environment = RendererEnvironment(engine);
  options.timeoutMs = WaitLimitMs(engine);
  return options;
}

test_support::HostRun RunHostOn(Engine engine, const std::vector<std::string>& args,
                                const StagedRenderer* renderer) {
  // Owns a renderer staged for this call alone; `renderer` borrows it, so it has to live until
  // RunHost returns.
  std::unique_ptr<StagedRenderer> staged;
  if (!renderer && engine == Engine::kWebKit) {
    staged = std::make_unique<StagedRenderer>(engine);
    renderer = staged.get();
  }
  std::vector<std::string> hostArgs = {
      "--engine",  EngineName(engine),
      "--child",   renderer ? renderer->path() : test_support::SharedInstalledChild(),
      "--timeout", std::to_string(WaitLimitMs(engine))};
  hostArgs.insert(hostArgs.end(), args.begin(), args.end());
  return test_support::RunHost(hostArgs, {}, RendererEnvironmentMap(engine));
}

}  // namespace renderer_e2e
