// The events tessaly-host prints and the members each may have, so that a scenario's pattern
// that names an event or a member no event has is caught before anything runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value_json.h"

namespace host_tool {

struct EventForm {
  std::string_view name;                  // the "event" member
  std::vector<std::string_view> members;  // besides "event"
};

// Every kind of event, in the order the help lists them.
const std::vector<EventForm>& EventForms();

// What makes `pattern` match no event ever: an "event" given as text that names no event, or
// a member that no event of that name (or, without a name, no event at all) has; with the
// nearest name when one is a slip away. Empty for a pattern some event can match.
std::optional<std::string> EventNameProblem(const Json& pattern);

}  // namespace host_tool
