// Events as tessaly-host prints them: one JSON object per line, or one line for a person.
#pragma once

#include <string>
#include <string_view>

#include "browser_process/driver_event.h"
#include "value_json.h"

namespace host_tool {

// The event as the JSON object printed for it, which scenarios' "expect" patterns match.
// `nonFinite` counts the NaN and infinite doubles among its arguments, which have no JSON form
// and are written as null.
Json EventObject(const browser_process::Event& event, int& nonFinite);
// JSON on one line: the one writer of every JSON text tessaly-host prints.
std::string JsonText(const Json& json);
// The line for the event, without its line feed.
std::string EventJson(const browser_process::Event& event, int& nonFinite);
// The readable line, its message arguments by position (the transcript names those it knows).
std::string EventText(const browser_process::Event& event, int& nonFinite);

// The text with every control character written as an escape (\n, \r, \t, \xNN for the rest of
// C0 and DEL, \u0080 to \u009f for C1), so that nothing a page sends can move the cursor,
// recolour or retitle the terminal that shows it.
std::string VisibleText(std::string_view text);

}  // namespace host_tool
