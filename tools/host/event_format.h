// Events as tessaly-host prints them: one JSON object per line, or one line for a person.
#pragma once

#include <string>

#include "browser_process/driver_event.h"

namespace host_tool {

// The line for the event, without its line feed. `nonFinite` counts the NaN and infinite
// doubles among its arguments, which have no JSON form and are printed as null.
std::string EventJson(const browser_process::Event& event, int& nonFinite);
std::string EventText(const browser_process::Event& event, int& nonFinite);

}  // namespace host_tool
