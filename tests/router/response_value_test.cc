/*
 * Sends success responses to a page's query and checks which JavaScript type and value its
 * onSuccess callback receives. JSON null, booleans, numbers and strings arrive as that value,
 * while arrays, objects and unparsable text arrive as the unchanged string. One persistent query
 * takes the answers for the whole table, and the log is emptied after each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "router_fixture.h"

namespace {

using Json = nlohmann::json;

struct ResponseCase {
  std::u16string response;
  // [typeof value, value] as the page saw it.
  const char* received;
};

// The NUL is pushed separately because a string built from a plain literal would end at it.
std::u16string WithNul(std::u16string_view before, std::u16string_view after) {
  std::u16string text(before);
  text.push_back(u'\0');
  text.append(after);
  return text;
}

// Parsing stops at a NUL: 7, NUL, x gives the number 7. When the part before it is no scalar, as
// with "[", the whole text arrives, NUL and tail included. 1e400 is too large for a double, so it
// stays a string.
const std::vector<ResponseCase> kCases = {
    {u"null", R"(["object", null])"},
    {u"true", R"(["boolean", true])"},
    {u" false ", R"(["boolean", false])"},
    {u"42", R"(["number", 42])"},
    {u"-7", R"(["number", -7])"},
    {u"2147483647", R"(["number", 2147483647])"},
    {u"2147483648", R"(["number", 2147483648])"},
    {u"4294967295", R"(["number", 4294967295])"},
    {u"4294967296", R"(["number", 4294967296])"},
    {u"4294967297", R"(["number", 4294967297])"},
    {u"-2147483649", R"(["number", -2147483649])"},
    {u"4294967296.0", R"(["number", 4294967296])"},
    {u"1.5", R"(["number", 1.5])"},
    {u"1e3", R"(["number", 1000])"},
    {u"123456789012345678901", R"(["number", 1.2345678901234568e20])"},
    {u"1e400", R"(["string", "1e400"])"},
    {u"\"hello\"", R"(["string", "hello"])"},
    {u"\"a\\nb\"", R"(["string", "a\nb"])"},
    {u"\"\"", R"(["string", ""])"},
    {u"\"\\u0000 kept\"", R"(["string", "\u0000 kept"])"},
    {u"\"\U0001F600 caf\u00e9\"", R"(["string", "\ud83d\ude00 caf\u00e9"])"},
    {u"[1,2]", R"(["string", "[1,2]"])"},
    {u"  {\"a\": 1}  ", R"(["string", "  {\"a\": 1}  "])"},
    {u"hello", R"(["string", "hello"])"},
    {u"12abc", R"(["string", "12abc"])"},
    {u"1 2", R"(["string", "1 2"])"},
    {u"", R"(["string", ""])"},
    {u"\"a\nb\"", R"(["string", "\"a\nb\""])"},
    {WithNul(u"7", u"x"), R"(["number", 7])"},
    {WithNul(u"\"caf\u00e9\"", u"x"), R"(["string", "caf\u00e9"])"},
    {WithNul(u"\"\u00e9\"", u""), R"(["string", "\u00e9"])"},
    {WithNul(u"1", u"\u00e9"), R"(["number", 1])"},
    {WithNul(u"[", u"x"), R"(["string", "[\u0000x"])"},
    {WithNul(u"", u"[1]"), R"(["string", "\u0000[1]"])"},
};

TEST_F(RouterTest, SuccessResponsesReachThePageAsTheirJsonScalarsOrUnchanged) {
  LoadTestPage();
  EXPECT_EQ(Eval(R"(cefQuery({request: 'values', persistent: true,
                              onSuccess: function(v) { log.push([typeof v, v]); }}))"),
            1);
  for (const ResponseCase& c : kCases) {
    AnswerSuccess(1, 1, c.response);
    // Comparing with a one-entry array also checks that each answer runs the callback exactly
    // once.
    EXPECT_EQ(TakeLog(), Json::array({Json::parse(c.received)}))
        << CefString(c.response).ToString();
  }
}

}  // namespace
