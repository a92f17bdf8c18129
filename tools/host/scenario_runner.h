// Runs a checked scenario against a renderer, reporting what goes wrong as error events that
// name the scenario line, and what its expectations found.
#pragma once

#include <chrono>

#include "browser_process/renderer_driver.h"
#include "event_printer.h"
#include "frame_directory.h"
#include "junit_report.h"
#include "line_reader.h"
#include "open_queries.h"
#include "scenario_reader.h"

namespace host_tool {

class ScenarioRunner {
 public:
  // How many of the last events a failed expectation shows.
  static constexpr std::size_t kEventsShown = 5;

  ScenarioRunner(browser_process::RendererDriver& driver, EventPrinter& printer, int timeoutMs)
      : driver_(driver), printer_(printer), timeoutMs_(timeoutMs) {}

  // Runs the steps in order; ends after the last, at "quit", at an expectation that failed, or
  // when the child ends.
  void Run(const Scenario& scenario);
  // A scenario on standard input runs as it is typed: each line is checked when it arrives,
  // and a bad one is an error event and skipped. File paths are taken from the current folder.
  void RunAsTyped(LineReader& lines);
  // The page-error events so far that no expectation which held matched: with
  // --fail-on-page-error only these fail the run.
  std::vector<Json> UnexpectedPageErrors() const;
  // For a report: every "expect" line, passed, failed, or skipped when the run stopped first,
  // and every other line that failed, in order.
  const std::vector<ReportCase>& lineResults() const { return lineResults_; }

 private:
  // False once the run is over.
  bool Run(const ScenarioStep& step);
  bool Expect(const ScenarioStep& step);
  // Answers every open query whose request matches, waiting for one while there is none.
  bool Answer(const ScenarioStep& step);
  bool Act(const ScenarioStep& step);
  bool Screenshot(const ScenarioStep& step);
  std::vector<Json> LastEvents() const;
  void FailLine(const ScenarioStep& step, const std::string& why);
  void RecordLine(const ScenarioStep& step, bool passed, const std::string& why,
                  const std::vector<Json>& last);
  // The frame id a line names; empty when it names none that is there (then the line failed).
  std::optional<std::string> FrameOf(const ScenarioStep& step);

  browser_process::RendererDriver& driver_;
  EventPrinter& printer_;
  int timeoutMs_;
  OpenQueries openQueries_;
  FrameDirectory frames_;
  std::vector<Json> heldPatterns_;
  std::vector<ReportCase> lineResults_;
  std::chrono::steady_clock::time_point lineStart_;
};

}  // namespace host_tool
