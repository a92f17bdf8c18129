/*
 * Checks what becomes of pending queries when their script context goes away through a navigation
 * or a closed browser. The tests start queries in one or more frames, release a context, and then
 * look at the cancel messages sent, the pending counts and the router's context ids. Context ids
 * are given in the order in which frames first use the query functions, so the order of the Eval
 * calls decides which ids the later checks expect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "router_fixture.h"

namespace {

using Json = nlohmann::json;

class ContextReleaseTest : public RouterTest {
 protected:
  void SetUp() override { LoadTestPage(); }

  // Looked up on each call rather than kept, because a navigation replaces the context of the
  // frame.
  CefRefPtr<CefV8Context> MainContext() {
    return renderer_->GetBrowser(kBrowser)->GetMainFrame()->GetV8Context();
  }
  void Navigate() { ASSERT_TRUE(renderer_->Load(kBrowser, "http://router.test/next", "<p>")); }
};

TEST_F(ContextReleaseTest, DropsTheContextsQueriesWithOneCancelMessage) {
  const std::int64_t subFrame = SubFrame();
  // The sub-frame queries first, so it gets context id 1 and the main frame gets 2.
  EXPECT_EQ(Eval("query('sub')", subFrame), 1);
  EXPECT_EQ(Eval("query('a')"), 2);
  EXPECT_EQ(Eval("query('b', true)"), 3);
  EXPECT_EQ(Eval("query('c')"), 4);
  EXPECT_EQ(router_->CountPending(nullptr, MainContext()), 3);
  // Taking the messages and console lines of the setup leaves only what the navigation causes for
  // the checks below.
  TakeMessages("cefQueryMsg");
  renderer_->TakeConsole();

  Navigate();
  // The page and its sub-frame went: one message per context, each for all of its queries.
  std::vector<headless::SentMessage> cancels = TakeMessages("cefQueryCancelMsg");
  ASSERT_EQ(cancels.size(), 2u);
  std::vector<std::pair<int, int>> keys;
  for (const headless::SentMessage& cancel : cancels) {
    EXPECT_EQ(cancel.args->GetSize(), 2u);
    // The arguments are context id and request id. Request id 0 stands for all queries of the
    // context and cannot be mistaken for a single one, since 0 is never issued.
    keys.emplace_back(cancel.args->GetInt(0), cancel.args->GetInt(1));
  }
  // Sorted so that the check does not depend on which of the two contexts is released first.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);

  // Answers that were on their way find nothing.
  for (int request = 1; request <= 4; ++request) AnswerSuccess(request == 1 ? 1 : 2, request, u"1");
  for (const headless::ConsoleLine& line : renderer_->TakeConsole()) {
    EXPECT_EQ(line.text.find("success"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("failure"), std::string::npos) << line.text;
  }
  // The ids are forgotten together with their contexts, so a late message cannot reach a released
  // one.
  EXPECT_EQ(router_->FindContext(1), nullptr);
  EXPECT_EQ(router_->FindContext(2), nullptr);
}

TEST_F(ContextReleaseTest, ASubFrameThatNavigatesDropsOnlyItsOwnQueries) {
  const std::int64_t subFrame = SubFrame();
  EXPECT_EQ(Eval("query('main')"), 1);
  EXPECT_EQ(Eval("query('sub', true)", subFrame), 2);
  renderer_->AddResource("http://router.test/other", "<p>other</p>");
  Eval("location.href = 'http://router.test/other'; 0", subFrame);
  // The navigation is carried out in tasks, so the old context is released only once these have
  // run.
  renderer_->RunUntilIdle();

  const std::vector<headless::SentMessage> cancels = TakeMessages("cefQueryCancelMsg");
  ASSERT_EQ(cancels.size(), 1u);
  // The main frame queried first, so the sub-frame's context has id 2; query 1 in context 1 is
  // untouched and can still be answered.
  EXPECT_EQ(cancels[0].args->GetInt(0), 2);
  EXPECT_EQ(cancels[0].args->GetInt(1), 0);
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);
  AnswerSuccess(1, 1, u"\"still here\"");
  EXPECT_EQ(TakeLog(), Json::parse(R"([["success", "main", "still here"]])"));
}

TEST_F(ContextReleaseTest, ContextsWithoutPendingQueriesGoSilently) {
  // The sub-frame never calls a query function; the main frame's query is answered.
  EXPECT_EQ(Eval("query('answered')"), 1);
  AnswerSuccess(1, 1, u"1");
  // Shows that the context did have an id, so the missing cancel message below is due to the empty
  // table alone.
  ASSERT_NE(router_->FindContext(1), nullptr);
  Navigate();
  EXPECT_TRUE(TakeMessages("cefQueryCancelMsg").empty());
  EXPECT_EQ(router_->FindContext(1), nullptr);
}

TEST_F(ContextReleaseTest, ClosingTheBrowserDropsItsQueries) {
  EXPECT_EQ(Eval("query('a', true)"), 1);
  renderer_->CloseBrowser(kBrowser);
  EXPECT_EQ(TakeMessages("cefQueryCancelMsg").size(), 1u);
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);
}

TEST_F(ContextReleaseTest, CountsByBrowserAndByContext) {
  ASSERT_TRUE(renderer_->Load(2, kTestPageUrl, kTestPage));
  const std::int64_t subFrame = SubFrame();
  EXPECT_EQ(Eval("query('a')"), 1);
  EXPECT_EQ(Eval("query('b')"), 2);
  // Request ids also run on across browsers, so this one is 3, and the context it comes from gets
  // id 2.
  EXPECT_EQ(Eval("query('c')", 0, 2), 3);
  CefRefPtr<CefBrowser> first = renderer_->GetBrowser(kBrowser);
  CefRefPtr<CefBrowser> second = renderer_->GetBrowser(2);
  CefRefPtr<CefV8Context> subContext = first->GetFrame(subFrame)->GetV8Context();

  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 3);
  EXPECT_EQ(router_->CountPending(first, nullptr), 2);
  EXPECT_EQ(router_->CountPending(second, nullptr), 1);
  EXPECT_EQ(router_->CountPending(nullptr, MainContext()), 2);
  // Both filters apply together: the main context belongs to the first browser, so nothing in the
  // second matches it.
  EXPECT_EQ(router_->CountPending(second, MainContext()), 0);
  // A context that never used the functions has no id, so nothing is counted for it.
  EXPECT_EQ(router_->CountPending(first, subContext), 0);

  AnswerSuccess(2, 3, u"1", 2);
  EXPECT_EQ(router_->CountPending(second, nullptr), 0);
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 2);
}

}  // namespace
