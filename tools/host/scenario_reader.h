// Reads a scenario line: one JSON object, {"do": KIND, ...}, per line. Blank lines and lines
// whose first character other than a blank is '#' hold no command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scenario.h"

namespace host_tool {

struct ScenarioLine {
  std::optional<Command> command;
  std::string error;  // "line N: what is wrong"; empty for a good line
};

ScenarioLine ReadScenarioLine(std::string_view text, int lineNumber);

}  // namespace host_tool
