// Runs scenario commands against a renderer, reporting what goes wrong as error events.
#pragma once

#include "browser_process/renderer_driver.h"
#include "event_printer.h"
#include "line_reader.h"
#include "scenario.h"

namespace host_tool {

class ScenarioRunner {
 public:
  ScenarioRunner(browser_process::RendererDriver& driver, EventPrinter& printer)
      : driver_(driver), printer_(printer) {}

  // Runs one command; false once the run is over: it quit, or the child ended.
  bool Run(const Command& command, int lineNumber);
  // Reads and runs the scenario line by line, taking in the renderer's events while it waits
  // for the next line; ends at the end of the input, at "quit", or when the child ends.
  void RunLines(LineReader& lines);

 private:
  browser_process::RendererDriver& driver_;
  EventPrinter& printer_;
};

}  // namespace host_tool
