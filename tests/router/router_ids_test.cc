#include <gtest/gtest.h>

#include <vector>

#include "router/query_messages.h"
#include "router_fixture.h"

namespace {

TEST(QueryRouterCreate, NamesItsMessagesAfterItsFunctions) {
  CefRefPtr<QueryRouter> router = QueryRouter::Create(QueryRouterConfig{});
  ASSERT_TRUE(router);
  auto* impl = static_cast<QueryRouterImpl*>(router.get());
  EXPECT_EQ(impl->queryMessageName(), "cefQueryMsg");
  EXPECT_EQ(impl->cancelMessageName(), "cefQueryCancelMsg");
  // What a browser process takes the names from.
  EXPECT_EQ(impl->queryMessageName(), kDefaultQueryMessageName);
  EXPECT_EQ(impl->cancelMessageName(), kDefaultCancelMessageName);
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
  EXPECT_EQ(contexts, (std::vector<int>{1, 2, 3, 1}));
}

// Context ids go on after -1 and request ids after 2147483646: both counters are about to come
// round, and from here they pass over ids still in use (NextId's own tests show how).
class RouterComingRoundTest : public RouterTest {
 protected:
  RouterComingRoundTest() : RouterTest(-1, 2147483646) {}
};

TEST_F(RouterComingRoundTest, IdsPastTheTopAndPastZeroAreSentAnsweredAndCancelledAsAnyOther) {
  LoadTestPage();
  EXPECT_EQ(Eval("query('last', true)"), 2147483647);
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

  EXPECT_EQ(Eval("cefQueryCancel(-2147483648)", SubFrame()), true);
  const std::vector<headless::SentMessage> cancels = TakeMessages("cefQueryCancelMsg");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].args->GetInt(0), 2);
  EXPECT_EQ(cancels[0].args->GetInt(1), -2147483647 - 1);
  EXPECT_EQ(Eval("query('next')"), -2147483647);
}

}  // namespace
