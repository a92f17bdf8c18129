// The patterns of a scenario's "expect": an event matches when its JSON object holds the
// pattern. An object matches an object that has each of its members, each matching; an array
// matches an array of the same length, entry by entry; {"$regex": R} matches a string in which
// the regular expression R (see pattern_regex.h) finds a match; {"$any": true} matches any value
// that is present; {"$type": T} matches a value of the JSON type T ("number", "string",
// "boolean", "null", "array" or "object"); anything else matches an equal value (numbers by
// value: 1 matches 1.0).
#pragma once

#include <optional>
#include <string>

#include "value_json.h"

namespace host_tool {

// What makes `pattern` no pattern: not an object at the top, a "$regex" that is not a string
// or does not compile, a "$any" other than true, or a "$type" that names no type. Empty for a
// good one.
std::optional<std::string> PatternProblem(const Json& pattern);

// The same for a pattern of one value, which may be any JSON value.
std::optional<std::string> ValuePatternProblem(const Json& pattern);

bool MatchesPattern(const Json& value, const Json& pattern);

}  // namespace host_tool
