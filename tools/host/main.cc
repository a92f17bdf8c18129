// tessaly-host: the stand-in browser process. See HostUsage for what it does.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "browser_process/virtual_display.h"
#include "browser_process/windows_renderer.h"
#include "configured_renderer.h"
#include "event_printer.h"
#include "exit_status.h"
#include "host_options.h"
#include "junit_report.h"
#include "local_file.h"
#include "renderer/browser_messages.h"
#include "scenario_reader.h"
#include "scenario_runner.h"
#include "served_folder.h"
#include "shell_open_listener.h"

namespace {

using namespace host_tool;

constexpr int kUsageStatus = 2;

// What the signal handler reaches: the driver, once the child runs, and the signal that came.
std::atomic<browser_process::RendererDriver*> runningDriver{nullptr};
// sig_atomic_t is a type a handler may write at any moment. No signal has the number 0, so 0 means
// none came.
volatile std::sig_atomic_t receivedSignal = 0;

// The signal is recorded before the driver is looked up. While no driver is stored, the record is
// all that is left of it, and main acts on it later.
void OnEndingSignal(int signal) {
  receivedSignal = signal;
  if (browser_process::RendererDriver* driver = runningDriver.load()) driver->Terminate();
}

// SIGINT, SIGTERM and SIGHUP (the terminal gone) end the child, so that its exit and the summary
// are still printed and what the run keeps on disk is removed.
void HandleEndingSignals() {
  // The zeroed flags leave out SA_RESTART, so a blocking read that one of these signals interrupts
  // returns with EINTR instead of starting again.
  struct sigaction action = {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// The scenario file, read and checked as a whole; empty, with `error` set, when it cannot be
// read or any line is wrong.
std::optional<Scenario> LoadScenario(const std::string& path, std::string* error) {
  std::optional<std::string> text = ReadLocalFile(path, error);
  if (!text) return std::nullopt;
  Scenario scenario = ReadScenario(*text, path, std::filesystem::path(path).parent_path());
  if (scenario.errors.empty()) return scenario;
  *error = scenario.errors[0];
  // The first error goes without the program's name because Fail puts it in front; the later ones
  // carry their own. Two errors thus give two lines that both begin with "tessaly-host: ", then
  // "nothing was run".
  for (std::size_t i = 1; i < scenario.errors.size(); ++i) {
    *error += "\ntessaly-host: " + scenario.errors[i];
  }
  *error += "\nnothing was run";
  return std::nullopt;
}

// The folder a page is served from: --serve, or the page's own.
std::string ServedFolder(const HostOptions& options) {
  if (!options.serve.empty()) return options.serve;
  std::error_code ignored;
  // The path is made absolute first because a bare "a.html" has an empty parent path. Run from
  // /work, it gives /work.
  return std::filesystem::absolute(options.page, ignored).parent_path().string();
}

// A program beside tessaly-host.
std::filesystem::path Beside(const std::string& name) {
  std::error_code error;
  // The link names the running executable itself, so this works however the program was started,
  // through PATH too. If it cannot be read, the current folder stands in.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path(".") : self.parent_path()) / name;
}

// The engine's renderer: beside tessaly-host, or for Windows in the Windows build's installation.
std::string DefaultChildPath(Engine engine) {
  // With no default label, a compiler that checks switches over enums can point here when an
  // engine is added.
  switch (engine) {
    case Engine::kWebKit: return Beside("tessaly-webkit");
    case Engine::kWindows:
      return browser_process::WindowsBuild::OfSourceTree().installedChild().string();
    case Engine::kHeadless: break;
  }
  return Beside("tessaly-child");
}

// A DISPLAY that is set but empty counts as no display.
bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// For what is wrong before the run begins: the message goes to stderr, not through the event
// printer, and the caller returns the status from main at once.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tessaly-host: %s\n", message.c_str());
  return kUsageStatus;
}

// The order matters: the names of the external functions are sent and the resources registered
// before Load, so that both are in place when the page starts asking for them.
void RunPage(const HostOptions& options, const std::string& html,
             const std::vector<ServedFile>& served, browser_process::RendererDriver& driver) {
  constexpr int kBrowser = 1;
  if (!options.externals.empty()) {
    CefRefPtr<CefListValue> names = CefListValue::Create();
    // The current size is the index after the last element, so each name is appended: the first
    // goes to 0, the second to 1.
    for (const std::string& name : options.externals) names->SetString(names->GetSize(), name);
    CefRefPtr<CefDictionaryValue> settings = CefDictionaryValue::Create();
    settings->SetList(initialize_info_message::kExternalFunctions, names);
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetDictionary(initialize_info_message::kSettings, settings);
    driver.SendMessage(kBrowser, initialize_info_message::kName, args);
  }
  for (const ServedFile& file : served) driver.AddResource(file.url, file.content);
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
    std::fputs(HostUsage().c_str(), stdout);
    return 0;
  }

  // The inputs are checked before the child starts, so that a mistyped name costs nothing.
  std::optional<std::string> page;
  std::optional<std::vector<ServedFile>> served;
  std::optional<Scenario> scenario;
  if (!options.page.empty()) {
    page = ReadLocalFile(options.page, &error);
    if (!page) return Fail(error);
    served = ServedFiles(ServedFolder(options), &error);
    if (!served) return Fail(error);
  } else if (options.script != "-") {
    // A script named "-" does not get here: standard input is read line by line during the run, so
    // it cannot be checked as a whole beforehand.
    scenario = LoadScenario(options.script, &error);
    if (!scenario) return Fail(error);
  }
  const std::string childPath =
      options.childPath.empty() ? DefaultChildPath(options.engine) : options.childPath;
  // A Windows renderer runs under Wine: what it needs is checked before anything is staged.
  std::optional<browser_process::ChildOptions> windowsChild;
  std::string windowsError;
  if (options.engine == Engine::kWindows) {
    windowsChild =
        browser_process::WindowsRendererOptions(browser_process::WindowsBuild::OfSourceTree(),
                                                options.childPath, &windowsError);
  }
  std::unique_ptr<ConfiguredRenderer> configured;
  // Nothing is staged once the Windows check has failed. Its error is kept until the printer
  // exists and is reported there.
  if (!options.config.empty() && windowsError.empty()) {
    const std::optional<std::string> configIni = ReadLocalFile(options.config, &error);
    if (!configIni) return Fail(error);
    // The log folder lies beside the config file given, not beside the staged copy. Run from
    // /work, conf/app.ini gives /work/conf/log.
    configured =
        ConfiguredRenderer::Stage(childPath, *configIni,
                                  std::filesystem::absolute(options.config).parent_path() / "log",
                                  &error);
    if (!configured) return Fail(error);
  } else if (windowsChild && options.childPath.empty()) {
    // The Windows build's installation keeps the example config.ini beside its renderer, and
    // would keep the log of every run: its renderer runs from a copy without them, as the
    // other engines' renderers start unconfigured.
    configured = ConfiguredRenderer::Stage(childPath, std::nullopt, {}, &error);
    if (!configured) return Fail(error);
  }
  std::unique_ptr<ShellOpenListener> shellOpens;
  // With --shell-open the given program is the opener, so neither the notifier beside tessaly-host
  // nor the listener is needed, and shellOpens stays null. The code below tests for that.
  if (options.shellOpen.empty()) {
    const std::filesystem::path notifier = Beside("tessaly-shell-open");
    if (access(notifier.c_str(), X_OK) != 0) {
      return Fail("cannot find " + notifier.string() +
                  ", the renderer's opener under tessaly-host (or give --shell-open PROGRAM)");
    }
    shellOpens = ShellOpenListener::Start(&error);
    if (!shellOpens) return Fail(error);
  }
  // Installed before the display and the child are started, so a signal during either start is
  // recorded and main can still clean up by returning.
  HandleEndingSignals();
  const auto started = std::chrono::steady_clock::now();

  EventPrinter printer(stdout, options.text);
  RunSummary run;
  // The sink holds references to the printer and the summary, so both are declared before the
  // driver that calls it. An exit seen here is what the summary has if Start fails; after a full
  // run the result of Quit replaces it.
  const browser_process::EventSink sink = [&printer, &run](const browser_process::Event& event) {
    if (event.kind == browser_process::EventKind::kExit) {
      run.exit = browser_process::ChildExit{event.code, event.signal, event.killed, true};
    }
    printer.Print(event);
  };
  // From here on errors go through the printer, and the summary decides the exit status instead of
  // kUsageStatus.
  if (options.engine == Engine::kWindows && !windowsChild) {
    printer.PrintError(windowsError);
    run.errors = printer.errors();
    return HostExitStatus(run);
  }
  browser_process::DriverOptions driverOptions;
  driverOptions.child = windowsChild.value_or(browser_process::ChildOptions{childPath, {}});
  // A staged renderer runs from its copy, so the copy's path replaces the one chosen above, for
  // the Windows options too.
  if (configured) driverOptions.child.childPath = configured->childPath().string();
  // Declared before the driver, so the display outlives the renderer that uses it.
  std::unique_ptr<browser_process::VirtualDisplay> display;
  if (options.engine == Engine::kWebKit && !HasDisplay()) {
    display = browser_process::VirtualDisplay::Start(options.timeoutMs, &error);
    if (!display) {
      printer.PrintError(error);
      run.errors = printer.errors();
      return HostExitStatus(run);
    }
    // This assigns the whole environment, so it must come before the opener's variables are
    // appended below, or they would be lost.
    driverOptions.child.environment = display->ClientEnvironment();
  }
  const std::vector<std::string> opener =
      shellOpens ? shellOpens->RendererEnvironment(Beside("tessaly-shell-open").string())
                 : std::vector<std::string>{"TESSALY_SHELL_OPEN=" + options.shellOpen};
  driverOptions.child.environment.insert(driverOptions.child.environment.end(), opener.begin(),
                                         opener.end());
  driverOptions.child.extraArgs = options.childArgs;
  driverOptions.timeoutMs = options.timeoutMs;
  std::unique_ptr<browser_process::RendererDriver> driver =
      browser_process::RendererDriver::Start(driverOptions, sink, &error);
  if (!driver) {
    printer.PrintError(error);
    run.errors = printer.errors();
    // A signal may have come during Start, when the handler had no driver to end. The status then
    // tells of the signal rather than of the failed start.
    return receivedSignal != 0 ? 128 + receivedSignal : HostExitStatus(run);
  }
  runningDriver.store(driver.get());
  // The driver watches the listener's descriptor, and what Drain reads goes to the same sink as
  // the renderer's events. The lambda refers to shellOpens, which is declared before the driver
  // and so outlives it.
  if (shellOpens) driver->WatchSource(shellOpens->fd(), [&] { shellOpens->Drain(sink); });
  // Catches a signal that came before the driver was stored. Since the store comes first, a signal
  // either finds the driver in the handler or is seen by this check; with the two swapped, one
  // arriving in between would be missed.
  if (receivedSignal != 0) driver->Terminate();

  // The rules are given before anything is loaded, so that a page's first query can already be
  // answered by them.
  for (const auto& [request, response] : options.responds) {
    browser_process::QueryAnswer answer;
    answer.response = response;
    driver->Respond(request, answer);
  }
  // Made for a single page too, because its page errors and line results are asked for after the
  // run in either case.
  ScenarioRunner runner(*driver, printer, options.timeoutMs);
  if (page) {
    RunPage(options, *page, *served, *driver);
  } else if (scenario) {
    runner.Run(*scenario);
  } else {
    // Only the script "-" is left here, as a page or scenario that could not be read has already
    // ended main.
    LineReader lines(STDIN_FILENO);
    runner.RunAsTyped(lines);
  }
  run.exit = driver->Quit();
  // Cleared while the driver still exists, so that a signal during the reporting below does not
  // reach a driver that is being destroyed. Such a signal still changes the exit status.
  runningDriver.store(nullptr);
  if (run.exit->beforeQuit) printer.PrintError("the renderer ended before it was told to quit");
  const std::vector<Json> unexpectedPageErrors = runner.UnexpectedPageErrors();
  // Both branches yield a new vector, and binding it to the reference keeps it alive until main
  // ends.
  const std::vector<Json>& failingPageErrors =
      options.failOnPageError ? unexpectedPageErrors : std::vector<Json>{};
  // Before the error about the page errors, which have cases of their own.
  const std::string suite = !options.page.empty()   ? options.page
                            : options.script == "-" ? "stdin"
                                                    : options.script;
  const std::vector<ReportCase> cases =
      RunCases(suite, runner.lineResults(), failingPageErrors, printer.events());
  if (!failingPageErrors.empty()) {
    printer.PrintError(std::to_string(failingPageErrors.size()) +
                       " page error(s) that no expectation matched, and --fail-on-page-error "
                       "makes them fail the run");
  }
  if (!options.junit.empty()) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A report that cannot be written is an error of the run, so it is printed before the closing
    // and before the errors are collected for the status.
    if (!WriteReport(options.junit, JunitXml(suite, cases, seconds), &error)) {
      printer.PrintError(error);
    }
  }
  printer.PrintClosing();
  run.errors = printer.errors();
  // A signal outranks the result of the run, in the way shells report it: SIGINT, 2, gives 130 and
  // SIGTERM, 15, gives 143.
  return receivedSignal != 0 ? 128 + receivedSignal : HostExitStatus(run);
}
