// Reads a scenario line: one JSON object, {"do": KIND, ...}, per line. Blank lines and lines
// whose first character other than a blank is '#' hold no command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "event_printer.h"
#include "scenario.h"

namespace host_tool {

struct ScenarioLine {
  std::optional<Command> command;
  std::string error;  // what is wrong; empty for a good line
};

// `lineNumber` 1 may start with a byte-order mark.
ScenarioLine ReadScenarioLine(std::string_view text, int lineNumber);

struct ScenarioStep {
  ScenarioPlace place;
  Command command;
};

struct Scenario {
  std::vector<ScenarioStep> steps;
  std::vector<std::string> errors;  // "FILE:LINE: what is wrong", one per bad line
};

// One line as a step: its command, with the content of its "file" read (the path taken from
// `folder` unless it is absolute; the URL defaults to the file's own) and, for a load, the
// file's folder taken from `served`. Empty for a line that holds no command, and with `error`
// set ("FILE:LINE: what is wrong") for a bad one.
std::optional<ScenarioStep> ReadScenarioStep(std::string_view text, const ScenarioPlace& place,
                                             const std::filesystem::path& folder,
                                             ServedFolders& served, std::string* error);

// Reads and checks every line of the scenario `text`, named `name` in errors, as
// ReadScenarioStep does; lines that load pages of one folder share what it serves.
Scenario ReadScenario(std::string_view text, const std::string& name,
                      const std::filesystem::path& folder);

}  // namespace host_tool
