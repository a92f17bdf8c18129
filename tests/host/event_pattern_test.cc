// "$regex" patterns against page output, which the page under test makes as long and as
// awkward as it likes: every match is decided, whatever the text and the expression.
#include "event_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host_tool::Json;
using host_tool::MatchesPattern;
using host_tool::PatternProblem;

Json TextPattern(const std::string& expression) {
  return Json{{"text", Json{{"$regex", expression}}}};
}

TEST(EventPattern, RegexMatchesLongAndHostileTextsInFull) {
  const std::string longLine = std::string(100000, 'a') + "end";
  const std::string nested = std::string(5000, 'a') + "!";
  const struct {
    std::string expression;
    std::string text;
    bool matches;
  } cases[] = {
      {"^.*end", longLine, true},     {"^[^x]*end", longLine, true},
      {"^(a|b)*end", longLine, true}, {"^(a|b)*end$", longLine + "!", false},
      {"^(a+)+$", nested, false},     {"^(a+)+!$", nested, true},
      {"(a*)*b", nested, false},      {R"(^\d{3}-\w+\s)", "123-abc def", true},
      {"^ok", "not ok", false},       {"^caf.$", "café", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const Json pattern = TextPattern(c.expression);
    ASSERT_EQ(PatternProblem(pattern), std::nullopt);
    EXPECT_EQ(MatchesPattern(Json{{"text", c.text}}, pattern), c.matches);
  }
}

TEST(EventPattern, WhatOnlyABacktrackingMatcherDoesIsRefusedWithTheReason) {
  for (const char* expression : {R"((a)\1)", "a(?=b)", "(?<!a)b", "(?<name>a)\\k<name>"}) {
    SCOPED_TRACE(expression);
    const std::optional<std::string> problem = PatternProblem(TextPattern(expression));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->starts_with("\"$regex\" " + Json(expression).dump() +
                                     " is no regular expression: "))
        << *problem;
    EXPECT_TRUE(
        problem->ends_with("(the syntax is RE2's: no backreferences, lookahead or lookbehind; see "
                           "tessaly-host --help)"))
        << *problem;
  }
}

}  // namespace
