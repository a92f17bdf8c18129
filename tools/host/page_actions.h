// What a scenario's actions do in a page: "click", "fill" and "submit" as script run in the
// frame, doing what a user's click, typing and sending of a form do there. The stand-in
// engine's DOM has no selectors, no click() and no events to fire; there an action fails and
// says so, since real pages are tested in WebKit.
#pragma once

#include <optional>
#include <string>

#include "scenario.h"

namespace host_tool {

// The script of the action `command` (click, fill or submit): its result says what it did.
std::string ActionScript(const Command& command);

// Why the action whose script gave `result` (JSON) in `frame` did not do what it says; empty
// when it did.
std::optional<std::string> ActionProblem(const Command& command, const std::string& frame,
                                         const std::string& result);

}  // namespace host_tool
