// The command line of tessaly-host.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host_tool {

// Which renderer the host starts: the stand-in engine's child, the WebKit UI process, or the
// Windows build's child under Wine.
enum class Engine { kHeadless, kWebKit, kWindows };

struct HostOptions {
  std::string page;    // page mode: the page to load
  std::string script;  // script mode: the scenario file, "-" for standard input
  std::string serve;   // page mode: the folder to serve; empty: the page's own
  std::vector<std::string> externals;
  std::vector<std::pair<std::string, std::string>> responds;  // request, response
  Engine engine = Engine::kHeadless;
  std::string childPath;  // empty: the engine's renderer beside tessaly-host, or installed
  std::string config;     // the renderer's config.ini for the run; empty: its own
  std::string junit;      // where to write a JUnit XML report; empty: none
  std::string shellOpen;  // the renderer's opener; empty: URLs become shell-open events
  std::vector<std::string> childArgs;
  int timeoutMs = 10000;
  bool text = false;
  bool failOnPageError = false;
  bool help = false;
};

// Empty, with `error` set, when the command line is not one tessaly-host takes.
std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string* error);

const std::string& HostUsage();

}  // namespace host_tool
