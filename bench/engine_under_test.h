// The engines a benchmark runs against, named on its command line as NAME=PATH:
//   headless=DIR/tessaly-child     the stand-in engine
//   webkit=DIR/tessaly-webkit      the WebKit back end; DIR must hold its extension library
//                                  (and no other shared library: WebKit loads every one there)
//   windows=DIR/tessaly-child.exe  the Windows build's renderer under Wine, DIR a copy of its
//                                  installation (browser_process/windows_renderer.h)
// A WebKit renderer needs an X display: the one DISPLAY names, or else an Xvfb that lives as
// long as the engines do, so that every engine of the run shares one display. For a Windows
// renderer Wine's server and services are started once, before anything is measured; they
// stay while renderers run (bench/engines/run.sh keeps one server for the whole run).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser_process/child_process.h"
#include "browser_process/virtual_display.h"

namespace bench {

enum class EngineKind { kHeadless, kWebKit, kWindows };

struct EngineUnderTest {
  std::string name;  // "headless", "webkit" or "windows", as the tables print it
  EngineKind kind;
  browser_process::ChildOptions options;  // how its renderer starts

  const browser_process::ChildOptions& ChildOptions() const { return options; }
};

class Engines {
 public:
  // Each argument one NAME=PATH; an engine named twice is a mistake. Empty, with `error` set,
  // on a mistake, when a WebKit engine needs a display that cannot be started, or when a
  // Windows engine cannot run under Wine here.
  static std::optional<Engines> FromArguments(const std::vector<std::string>& arguments,
                                              std::string* error);

  const std::vector<EngineUnderTest>& all() const { return engines_; }

 private:
  std::vector<EngineUnderTest> engines_;
  std::shared_ptr<browser_process::VirtualDisplay> display_;
};

}  // namespace bench
