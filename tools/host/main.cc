// tessaly-host: the stand-in browser process. See kHostUsage for what it does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "browser_process/virtual_display.h"
#include "event_printer.h"
#include "exit_status.h"
#include "host_options.h"
#include "line_reader.h"
#include "local_file.h"
#include "scenario_runner.h"

namespace {

using namespace host_tool;

constexpr int kUsageStatus = 2;

// The engine's renderer, beside tessaly-host.
std::string DefaultChildPath(Engine engine) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path(".") : self.parent_path()) /
         (engine == Engine::kWebKit ? "tessaly-webkit" : "tessaly-child");
}

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tessaly-host: %s\n", message.c_str());
  return kUsageStatus;
}

void RunPage(const HostOptions& options, const std::string& html,
             browser_process::RendererDriver& driver) {
  constexpr int kBrowser = 1;
  if (!options.externals.empty()) {
    CefRefPtr<CefListValue> names = CefListValue::Create();
    for (const std::string& name : options.externals) names->SetString(names->GetSize(), name);
    CefRefPtr<CefDictionaryValue> settings = CefDictionaryValue::Create();
    settings->SetList("external", names);
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetDictionary(0, settings);
    driver.SendMessage(kBrowser, "initalize_info", args);
  }
  driver.Load(kBrowser, FileUrl(options.page), html);
  driver.Idle();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<HostOptions> parsed =
      ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) return Fail(error + "\nTry 'tessaly-host --help'.");
  const HostOptions& options = *parsed;
  if (options.help) {
    std::fputs(kHostUsage, stdout);
    return 0;
  }

  // The inputs are checked before the child starts, so that a mistyped name costs nothing.
  std::optional<std::string> page;
  int scriptFd = -1;
  if (!options.page.empty()) {
    page = ReadLocalFile(options.page, &error);
    if (!page) return Fail(error);
  } else if (options.script == "-") {
    scriptFd = STDIN_FILENO;
  } else {
    scriptFd = open(options.script.c_str(), O_RDONLY | O_CLOEXEC);
    if (scriptFd < 0) return Fail("cannot read " + options.script + ": " + std::strerror(errno));
  }

  EventPrinter printer(stdout, options.text);
  RunSummary run;
  const browser_process::EventSink sink = [&printer, &run](const browser_process::Event& event) {
    if (event.kind == browser_process::EventKind::kExit) {
      run.exit = browser_process::ChildExit{event.code, event.signal, event.killed, true};
    }
    printer.Print(event);
  };
  browser_process::DriverOptions driverOptions;
  driverOptions.child.childPath =
      options.childPath.empty() ? DefaultChildPath(options.engine) : options.childPath;
  // Declared before the driver, so the display outlives the renderer that uses it.
  std::unique_ptr<browser_process::VirtualDisplay> display;
  if (options.engine == Engine::kWebKit && !HasDisplay()) {
    display = browser_process::VirtualDisplay::Start(options.timeoutMs, &error);
    if (!display) {
      printer.PrintError(error);
      run.errors = printer.errors();
      return HostExitStatus(run);
    }
    driverOptions.child.environment = display->ClientEnvironment();
  }
  driverOptions.child.extraArgs = options.childArgs;
  driverOptions.timeoutMs = options.timeoutMs;
  std::unique_ptr<browser_process::RendererDriver> driver =
      browser_process::RendererDriver::Start(driverOptions, sink, &error);
  if (!driver) {
    printer.PrintError(error);
    run.errors = printer.errors();
    return HostExitStatus(run);
  }

  for (const auto& [request, response] : options.responds) {
    browser_process::QueryAnswer answer;
    answer.response = response;
    driver->Respond(request, answer);
  }
  if (page) {
    RunPage(options, *page, *driver);
  } else {
    LineReader lines(scriptFd);
    ScenarioRunner(*driver, printer).RunLines(lines);
    if (scriptFd != STDIN_FILENO) close(scriptFd);
  }
  run.exit = driver->Quit();
  if (run.exit->beforeQuit) printer.PrintError("the renderer ended before it was told to quit");
  run.errors = printer.errors();
  return HostExitStatus(run);
}
