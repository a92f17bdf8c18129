// The regular expressions of "$regex" patterns. They are matched against what pages print, which
// a page under test controls whole: the matcher's time is linear in the text and its stack does
// not grow with it, so no line of output can hang or crash the host. The syntax is RE2's (Perl
// and ECMAScript classes, repetitions, groups and anchors), UTF-8 throughout; what only a
// backtracking matcher can do (backreferences, lookahead and lookbehind) is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host_tool {

// Why `expression` cannot be matched; empty for one that can.
std::optional<std::string> RegexProblem(const std::string& expression);

// Whether `expression`, one that RegexProblem accepts, matches somewhere in `text`.
bool RegexFinds(const std::string& expression, std::string_view text);

}  // namespace host_tool
