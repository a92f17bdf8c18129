/*
 * Turns NAME=PATH arguments into engines ready to start, in two passes. The first checks each
 * argument and builds the options its renderer starts with, getting Wine ready on the way for a
 * Windows engine. The second gives WebKit engines the environment of an X display. A failure in
 * either pass returns nothing and leaves the reason in `error`.
 */
#include "engine_under_test.h"

#include <algorithm>
#include <cstdlib>

#include "browser_process/windows_renderer.h"

namespace bench {
namespace {

constexpr int kDisplayTimeoutMs = 10000;

std::optional<EngineKind> KindNamed(const std::string& name) {
  if (name == "headless") return EngineKind::kHeadless;
  if (name == "webkit") return EngineKind::kWebKit;
  if (name == "windows") return EngineKind::kWindows;
  return std::nullopt;
}

// A DISPLAY that is set but empty counts as no display.
bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

}  // namespace

std::optional<Engines> Engines::FromArguments(const std::vector<std::string>& arguments,
                                              std::string* error) {
  Engines engines;
  for (const std::string& argument : arguments) {
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::optional<EngineKind> kind = KindNamed(name);
    // Without a '=', `name` is the whole argument, so a bare "webkit" has a kind and only the npos
    // test refuses it. "webkit=" fails the last test: `equals` is 6 and the size 7.
    if (equals == std::string::npos || !kind || equals + 1 == argument.size()) {
      *error =
          "\"" + argument + "\" is not an engine: give headless=PATH, webkit=PATH or windows=PATH";
      return std::nullopt;
    }
    const bool named = std::any_of(engines.engines_.begin(), engines.engines_.end(),
                                   [&](const EngineUnderTest& e) { return e.name == name; });
    if (named) {
      *error = "the engine " + name + " is named twice";
      return std::nullopt;
    }
    // Only the first '=' splits, so a path may hold others.
    const std::string path = argument.substr(equals + 1);
    browser_process::ChildOptions options{path, {}};
    if (*kind == EngineKind::kWindows) {
      std::optional<browser_process::ChildOptions> wine =
          browser_process::WindowsRendererOptions(browser_process::WindowsBuild::OfSourceTree(),
                                                  path, error);
      if (!wine) return std::nullopt;
      // Wine's server and services start now, so that no renderer's start is measured with
      // theirs; only a first start would need them.
      if (!browser_process::ChildProcess::Prepare(*wine, error)) return std::nullopt;
      wine->prepare.clear();
      options = *wine;
    }
    engines.engines_.push_back({name, *kind, options});
  }
  if (engines.engines_.empty()) {
    *error = "no engine given (headless=PATH, webkit=PATH, windows=PATH)";
    return std::nullopt;
  }
  // Runs once every argument has passed, so a mistake in a later one starts no display.
  for (EngineUnderTest& engine : engines.engines_) {
    if (engine.kind != EngineKind::kWebKit || HasDisplay()) continue;
    if (!engines.display_) {
      std::unique_ptr<browser_process::VirtualDisplay> display =
          browser_process::VirtualDisplay::Start(kDisplayTimeoutMs, error);
      if (!display) {
        *error = "no X display for WebKit: " + *error;
        return std::nullopt;
      }
      // Shared ownership keeps the display up until the last copy of the returned Engines is gone.
      engines.display_ = std::move(display);
    }
    engine.options.environment = engines.display_->ClientEnvironment();
  }
  return engines;
}

}  // namespace bench
