#include "event_pattern.h"

#include "pattern_regex.h"

namespace host_tool {
namespace {

constexpr const char* kRegexKey = "$regex";

bool IsRegex(const Json& pattern) {
  return pattern.is_object() && pattern.size() == 1 && pattern.contains(kRegexKey);
}

std::optional<std::string> ProblemWithin(const Json& pattern) {
  if (IsRegex(pattern)) {
    const Json& expression = pattern.at(kRegexKey);
    if (!expression.is_string()) return "\"$regex\" must be a string";
    if (std::optional<std::string> problem = RegexProblem(expression.get<std::string>())) {
      return "\"$regex\" " + Json(expression).dump() + " is no regular expression: " + *problem;
    }
    return std::nullopt;
  }
  if (pattern.is_structured()) {
    for (const Json& entry : pattern) {
      if (std::optional<std::string> problem = ProblemWithin(entry)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PatternProblem(const Json& pattern) {
  if (!pattern.is_object() || IsRegex(pattern)) {
    return "\"match\" must be an object, matched against each event's JSON object, like "
           "{\"event\":\"console\"}";
  }
  return ProblemWithin(pattern);
}

bool MatchesPattern(const Json& value, const Json& pattern) {
  if (IsRegex(pattern)) {
    if (!value.is_string()) return false;
    return RegexFinds(pattern.at(kRegexKey).get_ref<const std::string&>(),
                      value.get_ref<const std::string&>());
  }
  if (pattern.is_object()) {
    if (!value.is_object()) return false;
    for (const auto& [key, expected] : pattern.items()) {
      const auto found = value.find(key);
      if (found == value.end() || !MatchesPattern(*found, expected)) return false;
    }
    return true;
  }
  if (pattern.is_array()) {
    if (!value.is_array() || value.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (!MatchesPattern(value[i], pattern[i])) return false;
    }
    return true;
  }
  return value == pattern;
}

}  // namespace host_tool
