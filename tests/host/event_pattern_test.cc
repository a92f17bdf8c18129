// Patterns of "expect" and "answer": what each form matches, and what makes one no pattern.
// "$regex" patterns meet page output, which the page under test makes as long and as awkward
// as it likes: every match is decided, whatever the text and the expression.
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

TEST(EventPattern, WildcardsMatchByPresenceAndType) {
  const Json event = Json::parse(
      R"({"event":"message","args":[7,2.5,true,null,"r",[1],{"a":1}],"name":"cefQueryMsg"})");
  const struct {
    const char* pattern;
    bool matches;
  } cases[] = {
      {R"({"name":{"$any":true}})", true},
      {R"({"missing":{"$any":true}})", false},
      {R"({"args":[{"$any":true},{"$any":true},{"$any":true},{"$any":true},{"$any":true},)"
       R"({"$any":true},{"$any":true}]})",
       true},
      {R"({"args":[{"$any":true}]})", false},
      {R"({"args":[{"$type":"number"},{"$type":"number"},{"$type":"boolean"},{"$type":"null"},)"
       R"({"$type":"string"},{"$type":"array"},{"$type":"object"}]})",
       true},
      {R"({"args":[{"$type":"string"},2.5,true,null,"r",[1],{"a":1}]})", false},
      {R"({"args":[7,2.5,{"$type":"number"},null,"r",[1],{"a":1}]})", false},
      {R"({"args":[7,2.5,true,{"$type":"object"},"r",[1],{"a":1}]})", false},
      {R"({"args":[7,2.5,true,null,"r",{"$type":"object"},{"a":1}]})", false},
      {R"({"args":{"$type":"array"},"name":{"$regex":"^cef"}})", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_tool::MatchesPattern(event, Json::parse(c.pattern)), c.matches) << c.pattern;
  }
}

TEST(EventPattern, AWildcardThatCannotBeReadIsAProblem) {
  const struct {
    const char* pattern;
    const char* problem;
  } cases[] = {
      {R"({"a":{"$any":false}})", R"("$any" must be true)"},
      {R"({"a":[{"$type":"integer"}]})",
       R"("$type" must be one of "number", "string", "boolean", "null", "array", "object")"},
      {R"({"a":{"$type":1}})",
       R"("$type" must be one of "number", "string", "boolean", "null", "array", "object")"},
      {R"({"$any":true})",
       R"("match" must be an object, matched against each event's JSON object, like {"event":"console"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_tool::PatternProblem(Json::parse(c.pattern)).value_or(""), c.problem)
        << c.pattern;
  }
  EXPECT_FALSE(host_tool::PatternProblem(Json::parse(R"({"a":{"$any":true,"b":1}})")))
      << "an object with more members is an object to match, not a wildcard";
}

}  // namespace
