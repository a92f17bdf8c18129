/*
 * Checks scenario patterns and matches JSON values against them, both by recursion over the
 * pattern. ProblemWithin finds the first malformed operator at any depth; MatchesPattern reads the
 * operators' arguments without testing them again, so a pattern has to pass PatternProblem or
 * ValuePatternProblem first. Both sides recognise operators through IsOperator, which keeps them
 * in agreement.
 */
#include "event_pattern.h"

#include "pattern_regex.h"

namespace host_tool {
namespace {

constexpr const char* kRegexKey = "$regex";
constexpr const char* kAnyKey = "$any";
constexpr const char* kTypeKey = "$type";

// An operator is an object with this one key and no other: {"$any": true, "x": 1} is an ordinary
// object pattern whose two members are looked up by name.
bool IsOperator(const Json& pattern, const char* key) {
  return pattern.is_object() && pattern.size() == 1 && pattern.contains(key);
}

bool IsRegex(const Json& pattern) { return IsOperator(pattern, kRegexKey); }

constexpr const char* kJsonTypeNames =
    "\"number\", \"string\", \"boolean\", \"null\", \"array\", \"object\"";

// The type names a "$type" takes, as the JSON value types they stand for; a page's integers
// and doubles are one type, as they are to the page.
std::optional<Json::value_t> JsonTypeName(const std::string& name) {
  using Type = Json::value_t;
  if (name == "number") return Type::number_float;
  if (name == "string") return Type::string;
  if (name == "boolean") return Type::boolean;
  if (name == "null") return Type::null;
  if (name == "array") return Type::array;
  if (name == "object") return Type::object;
  return std::nullopt;
}

// The library keeps integers, unsigned integers and doubles as separate types; folding them into
// number_float, as JsonTypeName does, lets {"$type": "number"} match both 3 and 3.5.
Json::value_t TypeOf(const Json& value) {
  return value.is_number() ? Json::value_t::number_float : value.type();
}

std::optional<std::string> ProblemWithin(const Json& pattern) {
  if (IsOperator(pattern, kAnyKey)) {
    if (pattern.at(kAnyKey) != true) return "\"$any\" must be true";
    return std::nullopt;
  }
  if (IsOperator(pattern, kTypeKey)) {
    const Json& type = pattern.at(kTypeKey);
    if (!type.is_string() || !JsonTypeName(type.get<std::string>())) {
      return "\"$type\" must be one of " + std::string(kJsonTypeNames);
    }
    return std::nullopt;
  }
  if (IsRegex(pattern)) {
    const Json& expression = pattern.at(kRegexKey);
    if (!expression.is_string()) return "\"$regex\" must be a string";
    if (std::optional<std::string> problem = RegexProblem(expression.get<std::string>())) {
      return "\"$regex\" " + Json(expression).dump() + " is no regular expression: " + *problem;
    }
    return std::nullopt;
  }
  if (pattern.is_structured()) {
    // Iterating an object yields its values, so operators under members are checked as well as
    // those in arrays.
    for (const Json& entry : pattern) {
      if (std::optional<std::string> problem = ProblemWithin(entry)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PatternProblem(const Json& pattern) {
  if (!pattern.is_object() || IsRegex(pattern) || IsOperator(pattern, kAnyKey) ||
      IsOperator(pattern, kTypeKey)) {
    return "\"match\" must be an object, matched against each event's JSON object, like "
           "{\"event\":\"console\"}";
  }
  return ProblemWithin(pattern);
}

std::optional<std::string> ValuePatternProblem(const Json& pattern) {
  return ProblemWithin(pattern);
}

bool MatchesPattern(const Json& value, const Json& pattern) {
  if (IsOperator(pattern, kAnyKey)) return true;
  if (IsOperator(pattern, kTypeKey)) {
    return JsonTypeName(pattern.at(kTypeKey).get<std::string>()) == TypeOf(value);
  }
  if (IsRegex(pattern)) {
    if (!value.is_string()) return false;
    return RegexFinds(pattern.at(kRegexKey).get_ref<const std::string&>(),
                      value.get_ref<const std::string&>());
  }
  if (pattern.is_object()) {
    if (!value.is_object()) return false;
    // Walks the pattern's members, not the value's, so extra members of the value are ignored:
    // {"event":"console"} matches a console event whatever its text, and {} matches any object. An
    // absent member fails here, before "$any" could accept it.
    for (const auto& [key, expected] : pattern.items()) {
      const auto found = value.find(key);
      if (found == value.end() || !MatchesPattern(*found, expected)) return false;
    }
    return true;
  }
  if (pattern.is_array()) {
    // Arrays, unlike objects, allow no extras: [1] does not match [1, 2].
    if (!value.is_array() || value.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (!MatchesPattern(value[i], pattern[i])) return false;
    }
    return true;
  }
  return value == pattern;
}

}  // namespace host_tool
