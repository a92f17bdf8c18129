/*
 * Checks the names and ids a query router gives its functions and messages. The tests on the
 * fixture start queries from script and compare the ids script gets back with those in the
 * messages sent. A query message holds the context id in argument 3, the request id in 4 and the
 * request in 5; a cancel message holds the two ids in 0 and 1. Expected ids depend on the order of
 * the calls, so moving a query changes the numbers after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "router_fixture.h"

namespace {

TEST(QueryRouterCreate, NeedsBothFunctionNames) {
  CefRefPtr<QueryRouter> router = QueryRouter::Create(QueryRouterConfig{});
  ASSERT_TRUE(router);
  // The caller holds the only reference, so releasing it frees the router.
  EXPECT_TRUE(router->HasOneRef());

  QueryRouterConfig noCancel;
  noCancel.cancelFunctionName = u"";
  EXPECT_FALSE(QueryRouter::Create(noCancel));
  QueryRouterConfig noQuery;
  noQuery.queryFunctionName = u"";
  EXPECT_FALSE(QueryRouter::Create(noQuery));
}

QueryRouterConfig AskAndForget() {
  QueryRouterConfig config;
  // The last letter is outside ASCII: one UTF-16 unit here, the two bytes C3 A9 in the message
  // name the test expects.
  config.queryFunctionName = u"ask\u00e9";
  config.cancelFunctionName = u"forget";
  return config;
}

class RouterOfOtherNamesTest : public RouterTest {
 protected:
  RouterOfOtherNamesTest() : RouterTest(AskAndForget()) {}
};

TEST_F(RouterOfOtherNamesTest, InstallsItsFunctionsAndNamesItsMessagesAfterThem) {
  LoadTestPage();
  EXPECT_EQ(Eval("typeof cefQuery + ' ' + typeof cefQueryCancel"), "undefined undefined");
  EXPECT_EQ(Eval("window['ask\\u00e9']({request: 'r', onSuccess: function(v) { log.push(v); }})"),
            1);
  const std::vector<headless::SentMessage> queries = TakeMessages("ask\xc3\xa9Msg");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].args->GetString(5), "r");

  // Answers come under the query's name; one under the default name is not the router's.
  CefRefPtr<CefProcessMessage> stray = SuccessMessage(1, 1, u"\"stray\"");
  // The stray answer carries the ids of the waiting query, so its name alone rules it out. The log
  // below, holding just "yes", shows that it reached no callback.
  EXPECT_FALSE(router_->HandleProcessMessage(renderer_->GetBrowser(kBrowser), PID_BROWSER, stray));
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("ask\xc3\xa9Msg");
  answer->GetArgumentList()->SetInt(0, 1);
  answer->GetArgumentList()->SetInt(1, 1);
  answer->GetArgumentList()->SetBool(2, true);
  answer->GetArgumentList()->SetString(3, u"\"yes\"");
  EXPECT_TRUE(renderer_->Send(kBrowser, answer));
  renderer_->RunUntilIdle();
  EXPECT_EQ(TakeLog(), nlohmann::json::parse(R"(["yes"])"));

  EXPECT_EQ(Eval("window['ask\\u00e9']({request: 'gone'})"), 2);
  EXPECT_EQ(Eval("forget(2)"), true);
  const std::vector<headless::SentMessage> cancels = TakeMessages("forgetMsg");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].args->GetInt(1), 2);
}

TEST_F(RouterTest, IdsComeFromCountersSharedByAllContexts) {
  LoadTestPage();
  ASSERT_TRUE(renderer_->Load(2, kTestPageUrl, kTestPage));
  const std::int64_t subFrame = SubFrame();
  // A context gets its id with its first query, not when it is created: the sub-frame asks first
  // and is 1, the second browser's page 2, the first page 3, and the sub-frame's next query uses 1
  // again.
  EXPECT_EQ(Eval("query('a')", subFrame), 1);
  EXPECT_EQ(Eval("query('b')", 0, 2), 2);
  EXPECT_EQ(Eval("query('c')"), 3);
  EXPECT_EQ(Eval("query('d')", subFrame), 4);
  std::vector<int> contexts;
  for (const headless::SentMessage& sent : TakeMessages("cefQueryMsg")) {
    contexts.push_back(sent.args->GetInt(3));
  }
  EXPECT_EQ(contexts, (std::vector<int>{1, 2, 3, 1}));
}

// Context ids go on after -1 and request ids after 2147483646: both counters are about to come
// round, and from here they pass over ids still in use (NextId's own tests show how).
class RouterComingRoundTest : public RouterTest {
 protected:
  // Zero is passed over as a context id, so the one after -1 is 1.
  RouterComingRoundTest() : RouterTest(QueryRouterConfig{}, -1, 2147483646) {}
};

TEST_F(RouterComingRoundTest, IdsPastTheTopAndPastZeroAreSentAnsweredAndCancelledAsAnyOther) {
  LoadTestPage();
  EXPECT_EQ(Eval("query('last', true)"), 2147483647);
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(Eval("query('first negative', true)", SubFrame()), -2147483647 - 1);
  const std::vector<headless::SentMessage> sent = TakeMessages("cefQueryMsg");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args->GetInt(3), 1);
  EXPECT_EQ(sent[0].args->GetInt(4), 2147483647);
  EXPECT_EQ(sent[1].args->GetInt(3), 2);
  EXPECT_EQ(sent[1].args->GetInt(4), -2147483647 - 1);

  AnswerSuccess(1, 2147483647, u"\"top\"");
  AnswerSuccess(2, -2147483647 - 1, u"\"bottom\"");
  EXPECT_EQ(TakeLog(), nlohmann::json::parse(R"([["success", "last", "top"]])"));
  EXPECT_EQ(TakeLog(SubFrame()),
            nlohmann::json::parse(R"([["success", "first negative", "bottom"]])"));

  // The query was persistent, so it is still open after its answer and can be cancelled.
  EXPECT_EQ(Eval("cefQueryCancel(-2147483648)", SubFrame()), true);
  const std::vector<headless::SentMessage> cancels = TakeMessages("cefQueryCancelMsg");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].args->GetInt(0), 2);
  EXPECT_EQ(cancels[0].args->GetInt(1), -2147483647 - 1);
  // Counting goes on upwards from the lowest value, so -2147483648 is followed by -2147483647.
  EXPECT_EQ(Eval("query('next')"), -2147483647);
}

}  // namespace
