#include "pattern_regex.h"

#include <re2/re2.h>

namespace host_tool {
namespace {

RE2::Options MatcherOptions() {
  RE2::Options options;
  // A bad pattern is the scenario's error, reported at its line; nothing goes to stderr.
  options.set_log_errors(false);
  return options;
}

}  // namespace

std::optional<std::string> RegexProblem(const std::string& expression) {
  const RE2 compiled(expression, MatcherOptions());
  if (compiled.ok()) return std::nullopt;
  return compiled.error() +
         " (the syntax is RE2's: no backreferences, lookahead or lookbehind; see "
         "tessaly-host --help)";
}

bool RegexFinds(const std::string& expression, std::string_view text) {
  const RE2 compiled(expression, MatcherOptions());
  return compiled.ok() && RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), compiled);
}

}  // namespace host_tool
