#include "pattern_regex.h"

#include <re2/re2.h>

#include <map>
#include <memory>
#include <mutex>

namespace host_tool {
namespace {

RE2::Options MatcherOptions() {
  RE2::Options options;
  // A bad pattern is the scenario's error, reported at its line; nothing goes to stderr.
  options.set_log_errors(false);
  return options;
}

// Each expression compiled once: an expectation is checked against every event again as events
// come. The expressions are the scenario's own, read before the run, so the set stays small.
const RE2& Compiled(const std::string& expression) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<RE2>, std::less<>> compiled;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<RE2>& found = compiled[expression];
  if (!found) found = std::make_unique<RE2>(expression, MatcherOptions());
  return *found;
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
  const RE2& compiled = Compiled(expression);
  return compiled.ok() && RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), compiled);
}

}  // namespace host_tool
