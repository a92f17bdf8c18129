// Which rule answers a query, and the answer's arguments in both forms.
#include "browser_process/respond_rules.h"

#include <gtest/gtest.h>

#include <optional>

#include "browser_process/query_message.h"

namespace {

using browser_process::QueryAnswer;
using browser_process::RespondRules;

// Checks which rule answers a query and how queries and answers are laid out as message arguments,
// without starting a process. Success and Matched reduce rules to plain strings, so a test
// compares texts. The message tests build a valid list, with QueryArguments or AnswerArguments,
// and then spoil one thing at a time to show that the readers refuse it.
QueryAnswer Success(const char* response) {
  QueryAnswer answer;
  answer.response = response;
  return answer;
}

// Match gives null when no rule fits; the marker text keeps that apart from a rule whose response
// is empty.
std::string Matched(const RespondRules& rules, const char* request) {
  const QueryAnswer* answer = rules.Match(request);
  return answer ? answer->response.ToString() : "(unanswered)";
}

TEST(RespondRules, TheExactTextWinsOverAnyAndALaterRuleReplacesAnEarlierOne) {
  RespondRules rules;
  EXPECT_EQ(Matched(rules, "ping"), "(unanswered)");
  rules.Add("ping", Success("pong"));
  EXPECT_EQ(Matched(rules, "ping"), "pong");
  EXPECT_EQ(Matched(rules, "Ping"), "(unanswered)") << "request texts compare exactly";
  EXPECT_EQ(Matched(rules, "ping "), "(unanswered)");

  rules.Add(RespondRules::kAnyRequest, Success("anything"));
  // One exact rule is older than the catch-all and one is newer, so the cases show that an exact
  // text wins whichever was added first.
  rules.Add("late", Success("exact"));
  const struct {
    const char* request;
    const char* response;
  } cases[] = {{"ping", "pong"}, {"late", "exact"}, {"other", "anything"}, {"", "anything"}};
  for (const auto& c : cases) EXPECT_EQ(Matched(rules, c.request), c.response) << c.request;

  rules.Add("ping", Success("pong again"));
  rules.Add(RespondRules::kAnyRequest, Success("anything else"));
  EXPECT_EQ(Matched(rules, "ping"), "pong again");
  EXPECT_EQ(Matched(rules, "other"), "anything else");
}

// The numbers all differ between the id slots, so a reader that mixes up two of them fails the
// test. Slots 0 and 1 are the low and high halves of the frame id.
CefRefPtr<CefListValue> QueryArguments(const char* request) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 17);
  args->SetInt(1, 1);
  args->SetBool(2, false);
  args->SetInt(3, 4);
  args->SetInt(4, 99);
  args->SetString(5, request);
  args->SetBool(6, true);
  return args;
}

TEST(QueryMessage, AQueryIsReadOnlyWithItsSevenArguments) {
  const std::optional<browser_process::Query> query =
      browser_process::ReadQuery(*QueryArguments("hi"));
  ASSERT_TRUE(query);
  EXPECT_EQ(query->contextId, 4);
  EXPECT_EQ(query->requestId, 99);
  EXPECT_EQ(query->request.ToString(), "hi");
  // High half 1 and low half 17 (0x11) join as 1 * 2^32 + 17.
  EXPECT_EQ(query->frameId, 0x100000011);
  EXPECT_FALSE(query->isMainFrame);
  EXPECT_TRUE(query->persistent);

  for (std::size_t broken = 0; broken < 7; ++broken) {
    CefRefPtr<CefListValue> args = QueryArguments("hi");
    // No slot of a query holds a double, so this one change is wrong for each of the seven
    // positions.
    args->SetDouble(broken, 1.0);
    EXPECT_FALSE(browser_process::ReadQuery(*args))
        << "argument " << broken << " of the wrong type";
  }
  CefRefPtr<CefListValue> shortList = QueryArguments("hi");
  // Drops only the last slot, the persistent flag; the six that remain are valid, so it is the
  // length that is refused.
  shortList->SetSize(6);
  EXPECT_FALSE(browser_process::ReadQuery(*shortList));
}

TEST(QueryMessage, AnswersCarryTheIdsBackInTheSuccessOrTheFailureForm) {
  // Only the two ids and the text are given, as an answer carries nothing of the query's frame.
  const browser_process::Query query{4, 99, "hi"};
  CefRefPtr<CefListValue> success = browser_process::AnswerArguments(query, Success("yes"));
  ASSERT_EQ(success->GetSize(), 4u);
  EXPECT_EQ(success->GetInt(0), 4);
  EXPECT_EQ(success->GetInt(1), 99);
  EXPECT_TRUE(success->GetBool(2));
  EXPECT_EQ(success->GetString(3).ToString(), "yes");

  QueryAnswer refusal;
  refusal.success = false;
  refusal.code = 404;
  refusal.message = "not here";
  CefRefPtr<CefListValue> failure = browser_process::AnswerArguments(query, refusal);
  ASSERT_EQ(failure->GetSize(), 5u);
  // Readers tell the two forms apart by this slot, so its type matters as well as its value.
  EXPECT_EQ(failure->GetType(2), VTYPE_BOOL);
  EXPECT_FALSE(failure->GetBool(2));
  EXPECT_EQ(failure->GetInt(3), 404);
  EXPECT_EQ(failure->GetString(4).ToString(), "not here");
}

TEST(QueryMessage, AnAnswerReadsBackInEitherFormAndNothingElseDoes) {
  const browser_process::Query query{4, 99, "hi"};
  const std::optional<browser_process::Answer> success =
      browser_process::ReadAnswer(*browser_process::AnswerArguments(query, Success("yes")));
  ASSERT_TRUE(success);
  EXPECT_EQ(success->contextId, 4);
  EXPECT_EQ(success->requestId, 99);
  EXPECT_TRUE(success->answer.success);
  EXPECT_EQ(success->answer.response.ToString(), "yes");

  QueryAnswer refusal;
  refusal.success = false;
  refusal.code = 404;
  refusal.message = "not here";
  const std::optional<browser_process::Answer> failure =
      browser_process::ReadAnswer(*browser_process::AnswerArguments(query, refusal));
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->answer.success);
  EXPECT_EQ(failure->answer.code, 404);
  EXPECT_EQ(failure->answer.message.ToString(), "not here");

  // Each case starts from the valid success [4, 99, true, "yes"], applies change and is then cut
  // to size. The first keeps its values and loses only the response.
  const struct {
    const char* what;
    std::size_t size;
    void (*change)(CefListValue&);
  } notAnswers[] = {
      {"a success without its response", 3, [](CefListValue&) {}},
      {"a failure without its message", 4,
       [](CefListValue& args) {
         // Gives [4, 99, false, 404], a failure that lacks just its fifth slot.
         args.SetBool(2, false);
         args.SetInt(3, 404);
       }},
      {"a flag that is no bool", 4, [](CefListValue& args) { args.SetInt(2, 1); }},
      {"a failure's code where a response belongs", 4,
       [](CefListValue& args) { args.SetInt(3, 7); }},
      {"an id that is no int", 4, [](CefListValue& args) { args.SetString(1, "99"); }},
  };
  for (const auto& c : notAnswers) {
    CefRefPtr<CefListValue> args = browser_process::AnswerArguments(query, Success("yes"));
    c.change(*args);
    // The cut comes after the change, so size has the last word on the length; 4 leaves a success
    // list as long as it was.
    args->SetSize(c.size);
    EXPECT_FALSE(browser_process::ReadAnswer(*args)) << c.what;
  }
}

}  // namespace
