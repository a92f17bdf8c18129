/*
 * Turns an engine value into what a test needs to start that engine's renderer: a program path,
 * environment variables, a wait limit and, for Windows, the Wine launch options. StagedRenderer
 * and SharedRenderer supply the program, RendererEnvironment the variables, and DriverOptionsFor
 * and RunHostOn join them for the driver and for the host program. The WebKit parts are compiled
 * in only where TESSALY_WEBKIT_PATH is defined, while Windows is looked for at run time.
 * Unavailable should be asked before a Windows renderer is staged, because staging copies the
 * installation without checking for it first. The X display and the shared Windows copy are
 * function-local statics, made on first use and kept until the program ends.
 */
#include "engine_under_test.h"

#include <cstdlib>
#include <memory>

#include "browser_process/windows_renderer.h"
#include "installation.h"

#ifdef TESSALY_WEBKIT_PATH
#include "browser_process/virtual_display.h"
#endif

namespace renderer_e2e {

namespace {

// The renderer engine a Windows installation that can run pages holds beside the engine library.
constexpr char kWindowsRendererEngine[] = "libtessaly_headless.dll";

browser_process::WindowsBuild TheWindowsBuild() {
  return browser_process::WindowsBuild::OfSourceTree();
}

// Asks in two steps. WindowsRendererOptions, given an empty program name, reports a missing child,
// wine or prefix in its own words. It succeeds without the engine library, so that file is checked
// separately afterwards.
std::optional<std::string> WindowsRendererProblem() {
  const browser_process::WindowsBuild build = TheWindowsBuild();
  std::string error;
  if (!browser_process::WindowsRendererOptions(build, {}, &error)) return error;
  if (!std::filesystem::exists(build.installation() / kWindowsRendererEngine)) {
    return "the Windows installation in " + build.installation().string() +
           " has no renderer engine (" + kWindowsRendererEngine + "): it cannot run pages yet";
  }
  return std::nullopt;
}

}  // namespace

std::string EngineName(Engine engine) {
  // There is no default label, so a compiler that warns about unhandled enumerators will point
  // here when an engine is added.
  switch (engine) {
    case Engine::kWebKit: return "webkit";
    case Engine::kWindows: return "windows";
    case Engine::kHeadless: break;
  }
  return "headless";
}

std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info) {
  return EngineName(info.param);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Engine.
void PrintTo(Engine engine, std::ostream* out) { *out << EngineName(engine); }

// Windows is listed even where it was never built, so that its cases appear as skipped with a
// reason instead of being absent.
std::vector<Engine> BuiltEngines() {
#ifdef TESSALY_WEBKIT_PATH
  return {Engine::kHeadless, Engine::kWebKit, Engine::kWindows};
#else
  return {Engine::kHeadless, Engine::kWindows};
#endif
}

std::optional<std::string> Unavailable(Engine engine) {
  if (engine != Engine::kWindows) return std::nullopt;
  std::optional<std::string> problem = WindowsRendererProblem();
  // The variable counts as soon as it is set, whatever its value. ADD_FAILURE records the failure
  // and carries on, so the caller still receives the reason and skips.
  if (problem && std::getenv("TESSALY_WINDOWS_RENDERER_REQUIRED")) ADD_FAILURE() << *problem;
  return problem;
}

std::filesystem::path WindowsInstallation() { return TheWindowsBuild().installation(); }

bool IsStandIn(Engine engine) { return engine != Engine::kWebKit; }

int WaitLimitMs(Engine engine) { return engine == Engine::kHeadless ? 5000 : 20000; }

std::vector<std::string> RendererEnvironment(Engine engine) {
#ifdef TESSALY_WEBKIT_PATH
  if (engine != Engine::kWebKit) return {};
  // One server for the whole program: starting one per renderer would cost every case its
  // start, and the renderers share nothing through it but the screen nobody looks at.
  static const std::unique_ptr<browser_process::VirtualDisplay> display = [] {
    std::string error;
    std::unique_ptr<browser_process::VirtualDisplay> started =
        browser_process::VirtualDisplay::Start(10000, &error);
    // The lambda runs once per program, so a failed start is remembered as null: the test that
    // asked first records the failure, and later callers fall through to the empty list.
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
    // Splits at the first '=', so a value may contain more of them: "A=b=c" becomes A with the
    // value "b=c". Each entry needs at least one.
    const std::size_t equals = variable.find('=');
    variables[variable.substr(0, equals)] = variable.substr(equals + 1);
  }
  return variables;
}

StagedRenderer::StagedRenderer(Engine engine, const std::string& configIni) {
#ifdef TESSALY_WEBKIT_PATH
  if (engine == Engine::kWebKit) {
    const auto stage = [this](const std::filesystem::path& built) {
      const std::filesystem::path copy = directory_.path() / built.filename();
      std::filesystem::copy_file(built, copy);
      return copy.string();
    };
    // Just the program's path is kept. The extension is copied for its place beside the program,
    // so its path is dropped.
    path_ = stage(TESSALY_WEBKIT_PATH);
    stage(TESSALY_WEBKIT_EXTENSION_PATH);
  }
#endif
  if (engine == Engine::kWindows) {
    test_support::CopyInstallation(directory_.path(), TheWindowsBuild().installation());
    path_ = (directory_.path() / TheWindowsBuild().installedChild().filename()).string();
  } else if (path_.empty()) {
    test_support::CopyInstallation(directory_.path());
    path_ = (directory_.path() / test_support::kChildProgramName).string();
  }
  // Written after the copying, so that a config.ini brought along by an installation cannot
  // replace the one the test asked for.
  if (!configIni.empty()) directory_.Write("config.ini", configIni);
}

std::string SharedRenderer(Engine engine) {
  if (engine != Engine::kWindows) return test_support::SharedInstalledChild();
  // Copied on the first call and reused by later ones. Being static, its directory outlives each
  // test that is handed the path.
  static const StagedRenderer shared(Engine::kWindows);
  return shared.path();
}

browser_process::DriverOptions DriverOptionsFor(Engine engine, const std::string& path) {
  browser_process::DriverOptions options;
  const std::string renderer = path.empty() ? SharedRenderer(engine) : path;
  if (engine == Engine::kWindows) {
    std::string error;
    const std::optional<browser_process::ChildOptions> wine =
        browser_process::WindowsRendererOptions(TheWindowsBuild(), renderer, &error);
    // This replaces the whole child structure, so it must come before the path and the environment
    // are set below, or it would wipe them out. The insertion further down appends for the same
    // reason: it keeps Wine's own variables.
    if (wine) options.child = *wine;
    EXPECT_TRUE(wine) << error;
  }
  options.child.childPath = renderer;
  const std::vector<std::string> environment = RendererEnvironment(engine);
  options.child.environment.insert(options.child.environment.end(), environment.begin(),
                                   environment.end());
  options.timeoutMs = WaitLimitMs(engine);
  return options;
}

test_support::HostRun RunHostOn(Engine engine, const std::vector<std::string>& args,
                                const StagedRenderer* renderer) {
  // Declared outside the block so that the staged copy, and the directory it owns, last until
  // RunHost has returned.
  std::unique_ptr<StagedRenderer> staged;
  if (!renderer && engine == Engine::kWebKit) {
    staged = std::make_unique<StagedRenderer>(engine);
    renderer = staged.get();
  }
  std::vector<std::string> hostArgs = {
      "--engine",  EngineName(engine),
      "--child",   renderer ? renderer->path() : SharedRenderer(engine),
      "--timeout", std::to_string(WaitLimitMs(engine))};
  hostArgs.insert(hostArgs.end(), args.begin(), args.end());
  return test_support::RunHost(hostArgs, {}, RendererEnvironmentMap(engine));
}

}  // namespace renderer_e2e
