/*
 * Checks how a response text is turned into the value a page callback receives, and the shortcut
 * that spots objects and arrays without parsing them. One table of texts serves both:
 * ClassifyJsonResponse must give each its kind and value, and OpensContainer may claim only texts
 * which that full parse leaves unchanged. Describe turns a result into text so that a failed
 * comparison can be read.
 */
#include "router/json_response.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cef_string.h"

namespace {

// The kind is written before the value, so that results with the same digits stay distinct: the
// integer 42 gives "int 42" and the floating-point 42 gives "double 42".
std::string Describe(const JsonResponse& response) {
  std::ostringstream text;
  std::visit(
      [&](const auto& value) {
        using Value = std::decay_t<decltype(value)>;
        // The branch is chosen at compile time for each alternative of the variant; the last one
        // is left with the strings.
        if constexpr (std::is_same_v<Value, UnchangedResponse>) {
          text << "unchanged";
        } else if constexpr (std::is_same_v<Value, std::nullptr_t>) {
          text << "null";
        } else if constexpr (std::is_same_v<Value, bool>) {
          text << "bool " << value;
        } else if constexpr (std::is_same_v<Value, std::int32_t>) {
          text << "int " << value;
        } else if constexpr (std::is_same_v<Value, std::uint32_t>) {
          text << "uint " << value;
        } else if constexpr (std::is_same_v<Value, double>) {
          // Seventeen significant digits tell any two different doubles apart; the default of six
          // would print 4294967296 and 4294967297 alike.
          text.precision(17);
          text << "double " << value;
        } else {
          text << "string \"" << value << "\"";
        }
      },
      response);
  return text.str();
}

// A whole number takes the first kind that holds it: up to 2147483647 a signed integer, up to
// 4294967295 an unsigned one, and beyond that a double, as is anything below -2147483648. A number
// written with a fraction or exponent is a double even if its value is whole.
struct Case {
  std::string text;
  JsonResponse expected;
};

// Every kind the page can receive, and the texts that must reach it unchanged.
const std::vector<Case> kCases = {
    {"null", nullptr},
    {"true", true},
    {" false ", false},
    {"\t\r\n1\n", std::int32_t{1}},
    {"42", std::int32_t{42}},
    {"-7", std::int32_t{-7}},
    {"2147483647", std::int32_t{2147483647}},
    {"-2147483648", std::int32_t{-2147483647 - 1}},
    // Integers beyond 32 bits keep their value.
    {"2147483648", std::uint32_t{2147483648u}},
    {"4294967295", std::uint32_t{4294967295u}},
    {"4294967296", 4294967296.0},
    {"4294967297", 4294967297.0},
    {"-2147483649", -2147483649.0},
    {"9007199254740993", 9007199254740992.0},  // the nearest double, as JSON.parse gives it
    {"-9223372036854775808", -9223372036854775808.0},
    {"18446744073709551615", 18446744073709551616.0},
    {"123456789012345678901", 123456789012345678901.0},
    {"4294967296.0", 4294967296.0},
    {"1.5", 1.5},
    {"1e3", 1000.0},
    {"-0.25", -0.25},
    {"1e400", UnchangedResponse{}},
    {"\"hello\"", std::string("hello")},
    {"\"a\\nb\"", std::string("a\nb")},
    {"\"\"", std::string()},
    {"\"caf\\u00e9 \\ud83d\\ude00\"", std::string("caf\xc3\xa9 \xf0\x9f\x98\x80")},
    {"\"\\ud800\"", UnchangedResponse{}},  // a lone surrogate is no text
    {"[1,2]", UnchangedResponse{}},
    {" {\"a\": 1} ", UnchangedResponse{}},
    {"hello", UnchangedResponse{}},
    {"12abc", UnchangedResponse{}},
    {"1 2", UnchangedResponse{}},
    {"", UnchangedResponse{}},
    {"   ", UnchangedResponse{}},
    {"\"a\nb\"", UnchangedResponse{}},
    {"01", UnchangedResponse{}},
    {"NaN", UnchangedResponse{}},
    {"/* note */ 1", UnchangedResponse{}},
    {"\"unterminated", UnchangedResponse{}},
};

TEST(ClassifyJsonResponse, GivesEachTextItsKind) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(ClassifyJsonResponse(c.text)), Describe(c.expected)) << c.text;
    // The variants are compared as well, which checks the kind and the exact value without going
    // through text.
    EXPECT_EQ(ClassifyJsonResponse(c.text), c.expected) << c.text;
  }
}

TEST(OpensContainer, ClaimsOnlyTextsThatTheFullParseLeavesUnchanged) {
  std::vector<std::string> texts;
  for (const Case& c : kCases) texts.push_back(c.text);
  // Several of these are not valid JSON, such as "[1," and "[]garbage". The opening bracket is
  // still enough to decide, because a container and a malformed text have the same outcome:
  // unchanged.
  const std::vector<std::string> containers = {"[",
                                               "{",
                                               "[1,",
                                               "[]",
                                               "{}",
                                               " \t\r\n[1]",
                                               "[\"a\"]x",
                                               "[]garbage",
                                               " [ 1 ] ",
                                               "{\"a\":",
                                               "\n{\"a\":[1,2]}",
                                               "[1e400]",
                                               "[\"\\ud800\"]",
                                               "{\"k\": null}   ",
                                               "[0] [1]"};
  texts.insert(texts.end(), containers.begin(), containers.end());

  int claimed = 0;
  for (const std::string& text : texts) {
    // The rule runs one way only: "hello" is also left unchanged, but it is not claimed and simply
    // goes through the full parse.
    if (!OpensContainer(CefString(text).ToString16())) continue;
    ++claimed;
    EXPECT_EQ(Describe(ClassifyJsonResponse(text)), "unchanged") << text;
  }
  // Without this count the loop would pass if nothing were ever claimed. It expects 2 + 15 = 17,
  // so no number, string or blank text may be claimed either.
  EXPECT_EQ(claimed, 2 + static_cast<int>(containers.size()));  // with [1,2] and the object
}

TEST(OpensContainer, LooksPastJsonWhitespaceOnly) {
  EXPECT_TRUE(OpensContainer(u" \t\r\n["));
  EXPECT_TRUE(OpensContainer(u"{"));
  EXPECT_FALSE(OpensContainer(u"\f[1]"));      // not JSON whitespace
  EXPECT_FALSE(OpensContainer(u"\u00a0[1]"));  // nor is a no-break space
  EXPECT_FALSE(OpensContainer(u"\ufeff[1]"));
  EXPECT_FALSE(OpensContainer(u"x[1]"));
  // The first character that counts is the quote, so a bracket inside a string does not make a
  // container.
  EXPECT_FALSE(OpensContainer(u"\"[\""));
  EXPECT_FALSE(OpensContainer(u""));
  EXPECT_FALSE(OpensContainer(u"   "));
}

}  // namespace
