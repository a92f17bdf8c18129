/*
 * Checks how a router names its messages and hands out context and request ids. Both kinds of id
 * come from counters in the router, shared by frames and browsers. The page's `query` returns the
 * request id, and index 3 of the sent message shows the context id.
 */
#include <gtest/gtest.h>

#include <vector>

#include "router_fixture.h"

namespace {

TEST(QueryRouterCreate, NamesItsMessagesAfterItsFunctions) {
  CefRefPtr<QueryRouter> router = QueryRouter::Create(QueryRouterConfig{});
  ASSERT_TRUE(router);
  auto* impl = static_cast<QueryRouterImpl*>(router.get());
  EXPECT_EQ(impl->queryMessageName(), "cefQueryMsg");
  EXPECT_EQ(impl->cancelMessageName(), "cefQueryCancelMsg");
  // `impl` is a raw pointer and adds no reference, so the count shows that `router` is the sole
  // owner.
  EXPECT_TRUE(router->HasOneRef());

  QueryRouterConfig custom;
  custom.queryFunctionName = u"ask\u00e9";
  custom.cancelFunctionName = u"forget";
  CefRefPtr<QueryRouter> customRouter = QueryRouter::Create(custom);
  ASSERT_TRUE(customRouter);
  EXPECT_EQ(static_cast<QueryRouterImpl*>(customRouter.get())->queryMessageName(),
            "ask\xc3\xa9Msg");

  QueryRouterConfig noCancel;
  noCancel.cancelFunctionName = u"";
  EXPECT_FALSE(QueryRouter::Create(noCancel));
  QueryRouterConfig noQuery;
  noQuery.queryFunctionName = u"";
  EXPECT_FALSE(QueryRouter::Create(noQuery));
}

TEST_F(RouterTest, IdsComeFromCountersSharedByAllContexts) {
  LoadTestPage();
  ASSERT_TRUE(renderer_->Load(2, kTestPageUrl, kTestPage));
  const std::int64_t subFrame = SubFrame();
  EXPECT_EQ(Eval("query('a')", subFrame), 1);
  EXPECT_EQ(Eval("query('b')", 0, 2), 2);
  EXPECT_EQ(Eval("query('c')"), 3);
  EXPECT_EQ(Eval("query('d')", subFrame), 4);
  std::vector<int> contexts;
  for (const headless::SentMessage& sent : TakeMessages("cefQueryMsg")) {
    contexts.push_back(sent.args->GetInt(3));
  }
  // A context gets its id at its first query, not at load: browser 1's main frame queries third
  // and gets 3, while the sub-frame keeps 1.
  EXPECT_EQ(contexts, (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(RouterTest, CountersThatComeRoundPassOverIdsStillInUse) {
  LoadTestPage();
  EXPECT_EQ(Eval("query('kept', true)"), 1);
  EXPECT_EQ(Eval("query('also kept')"), 2);
  EXPECT_EQ(Eval("query('answered')"), 3);
  // This query is not persistent, so one success answer ends it and frees id 3.
  AnswerSuccess(1, 3, u"0");
  TakeLog();
  TakeMessages("cefQueryMsg");

  // Both counters stand at their last id before 0: context id 1 and request ids 1 and 2 are
  // still in use, request id 3 is free again.
  router_->ContinueIdsAfter(-1, -1);
  // The request counter steps from -1 over 0, 1 and 2 to 3; the sub-frame's new context likewise
  // passes over 0 and 1 and gets 2.
  EXPECT_EQ(Eval("query('after the wrap')", SubFrame()), 3);
  EXPECT_EQ(Eval("query('next')"), 4);
  const std::vector<headless::SentMessage> sent = TakeMessages("cefQueryMsg");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args->GetInt(3), 2);
  EXPECT_EQ(sent[1].args->GetInt(3), 1);

  AnswerSuccess(1, 1, u"\"one\"");
  AnswerSuccess(2, 3, u"\"three\"");
  EXPECT_EQ(TakeLog(), nlohmann::json::parse(R"([["success", "kept", "one"]])"));
  EXPECT_EQ(TakeLog(SubFrame()),
            nlohmann::json::parse(R"([["success", "after the wrap", "three"]])"));

  router_->ContinueIdsAfter(2147483646, 2147483646);
  // Past 2147483647 the ids go on at -2147483648, and cancelling accepts such a negative id.
  EXPECT_EQ(Eval("query('last')"), 2147483647);
  EXPECT_EQ(Eval("query('first negative')"), -2147483647 - 1);
  EXPECT_EQ(Eval("cefQueryCancel(-2147483648)"), true);
}

}  // namespace
