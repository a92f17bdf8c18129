/*
 * Checks how answers from the browser process reach the callbacks of the page. The tests start
 * queries by running page script, hand the router success or failure messages that name a context
 * id and a request id, and read the page's log to see which callbacks ran. The router accepts a
 * message at once but delivers the answer in a later task, so the log and the pending count change
 * only after the tasks have run. CountPending with two nulls counts over every browser and
 * context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "router_fixture.h"

namespace {

using Json = nlohmann::json;

class AnswersTest : public RouterTest {
 protected:
  void SetUp() override { LoadTestPage(); }
};

TEST_F(AnswersTest, PersistentQueryTakesAnswersUntilItsFailure) {
  EXPECT_EQ(Eval("query('watch', true)"), 1);
  for (const char16_t* response : {u"1", u"2", u"3"}) AnswerSuccess(1, 1, response);
  // A success leaves a persistent query pending, while a failure ends it, so the two answers after
  // this one find nothing and add no log entry.
  AnswerFailure(1, 1, -1, "gone");
  AnswerSuccess(1, 1, u"4");
  AnswerFailure(1, 1, -2, "again");
  EXPECT_EQ(TakeLog(), Json::parse(R"([["success", "watch", 1], ["success", "watch", 2],
                                       ["success", "watch", 3], ["failure", "watch", -1, "gone"]])"));
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);
}

TEST_F(AnswersTest, PlainQueryTakesOneAnswer) {
  EXPECT_EQ(Eval("query('once')"), 1);
  EXPECT_EQ(Eval("query('fails')"), 2);
  // The response is JSON text, so the page gets the string without its quotes. This answer also
  // removes the query, which is why "second" is dropped.
  AnswerSuccess(1, 1, u"\"first\"");
  AnswerSuccess(1, 1, u"\"second\"");
  AnswerFailure(1, 2, 404, "not found");
  AnswerFailure(1, 2, 500, "twice");
  EXPECT_EQ(TakeLog(), Json::parse(R"([["success", "once", "first"],
                                       ["failure", "fails", 404, "not found"]])"));
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);
}

TEST_F(AnswersTest, QueriesWithoutCallbacksStillEnd) {
  EXPECT_EQ(Eval("cefQuery({request: 'a'})"), 1);
  EXPECT_EQ(Eval("cefQuery({request: 'b', persistent: true})"), 2);
  AnswerSuccess(1, 1, u"1");
  // The callbacks are optional and the bookkeeping does not depend on them: query 1 is gone after
  // its success, and the one still counted is the persistent query 2, which only its failure ends.
  AnswerSuccess(1, 2, u"1");
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);
  AnswerFailure(1, 2, 1, "end");
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);
}

TEST_F(AnswersTest, AnswersArriveInATaskAfterTheMessageWasHandled) {
  EXPECT_EQ(Eval("query('later')"), 1);
  CefRefPtr<CefBrowser> browser = renderer_->GetBrowser(kBrowser);
  EXPECT_TRUE(router_->HandleProcessMessage(browser, PID_BROWSER, SuccessMessage(1, 1, u"5")));
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);  // still pending until the task runs
  // Both messages are accepted because the query is looked up in the task, not here. The first
  // task delivers 5 and removes the query, so the second finds nothing and 6 is never logged.
  EXPECT_TRUE(router_->HandleProcessMessage(browser, PID_BROWSER, SuccessMessage(1, 1, u"6")));
  renderer_->RunUntilIdle();
  EXPECT_EQ(TakeLog(), Json::parse(R"([["success", "later", 5]])"));

  // A cancel between the message and its task wins: the task then finds nothing.
  EXPECT_EQ(Eval("query('cancelled')"), 2);
  EXPECT_TRUE(router_->HandleProcessMessage(browser, PID_BROWSER, SuccessMessage(1, 2, u"7")));
  EXPECT_TRUE(router_->CancelQuery(browser, 1, 2));
  renderer_->RunUntilIdle();
  EXPECT_EQ(TakeLog(), Json::array());
}

TEST_F(AnswersTest, OtherMessagesAreNotTheRouters) {
  EXPECT_EQ(Eval("query('kept')"), 1);
  CefRefPtr<CefBrowser> browser = renderer_->GetBrowser(kBrowser);
  // The name must match exactly, including case and a trailing space. The arguments name the
  // pending query 1 of context 1, so a looser match would end it and bring the count below 1.
  for (const char* name : {"cefQueryCancelMsg", "cefquerymsg", "cefQueryMsg ", "cefQuery", ""}) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetInt(0, 1);
    message->GetArgumentList()->SetInt(1, 1);
    message->GetArgumentList()->SetBool(2, false);
    EXPECT_FALSE(router_->HandleProcessMessage(browser, PID_BROWSER, message)) << name;
  }
  renderer_->RunUntilIdle();
  EXPECT_EQ(TakeLog(), Json::array());
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);
}

// Answers whose arguments are missing or of other types are read at their places as the
// types' empty values: nothing crashes, and a query they name still ends.
TEST_F(AnswersTest, MalformedAnswersNeverLeaveAQueryHalfDone) {
  EXPECT_EQ(Eval("query('a', true)"), 1);
  EXPECT_EQ(Eval("query('b', true)"), 2);
  CefRefPtr<CefBrowser> browser = renderer_->GetBrowser(kBrowser);
  // The name alone makes a message the router's, so each of these is reported as handled whatever
  // its arguments are.
  auto send = [&](auto fill) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("cefQueryMsg");
    fill(*message->GetArgumentList());
    EXPECT_TRUE(router_->HandleProcessMessage(browser, PID_BROWSER, message));
    renderer_->RunUntilIdle();
  };
  // Both ids read as 0 here, which is never issued, so no query is found. The strings "1" in the
  // next message read as 0 too, as they are not converted.
  send([](CefListValue&) {});
  send([](CefListValue& args) {
    args.SetString(0, "1");
    args.SetString(1, "1");
  });
  // A success without a response text calls onSuccess with an empty string. Query 1 is persistent
  // and stays pending.
  send([](CefListValue& args) {
    args.SetInt(0, 1);
    args.SetInt(1, 1);
    args.SetBool(2, true);
  });
  // An integer in the place of the response also reads as an empty text, which gives the second
  // empty success.
  send([](CefListValue& args) {
    args.SetInt(0, 1);
    args.SetInt(1, 1);
    args.SetBool(2, true);
    args.SetInt(3, 9);
  });
  // A string in the place of the success flag reads as false, so this is a failure with code 0 and
  // no message. It ends query 2 even though that is persistent, leaving only query 1 pending.
  send([](CefListValue& args) {
    args.SetInt(0, 1);
    args.SetInt(1, 2);
    args.SetString(2, "yes");
  });
  EXPECT_EQ(TakeLog(), Json::parse(R"([["success", "a", ""], ["success", "a", ""],
                                       ["failure", "b", 0, ""]])"));
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);
}

TEST_F(AnswersTest, CallbacksMayQueryAndCancelFromInside) {
  // "onSuccess" of a persistent query cancels that same query: the call completes, the cancel
  // reports true, and no later answer reaches it.
  EXPECT_EQ(Eval(R"(cefQuery({request: 'self', persistent: true, onSuccess: function(value) {
                    log.push(['cancelled itself', cefQueryCancel(1)]);
                    log.push(['follow-up', query('next')]);
                    log.push(['still callable', typeof value]); }}))"),
            1);
  // The callback cancels query 1 and starts query 2 while this answer is being delivered, so the
  // query must stay usable until the callback returns although it has left the table.
  AnswerSuccess(1, 1, u"1");
  AnswerSuccess(1, 1, u"2");
  EXPECT_EQ(TakeLog(), Json::parse(R"([["cancelled itself", true], ["follow-up", 2],
                                       ["still callable", "number"]])"));
  ASSERT_EQ(TakeMessages("cefQueryCancelMsg").size(), 1u);
  // The query started inside the callback is an ordinary one: it got id 2 and takes its own
  // answer.
  AnswerSuccess(1, 2, u"3");
  EXPECT_EQ(TakeLog(), Json::parse(R"([["success", "next", 3]])"));
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);
}

TEST_F(AnswersTest, CallbackExceptionsDoNotAffectTheRouter) {
  EXPECT_EQ(Eval(R"(cefQuery({request: 'throws', persistent: true,
                              onSuccess: function() { log.push('threw'); throw new Error('x'); },
                              onFailure: function() { throw 'y'; }}))"),
            1);
  AnswerSuccess(1, 1, u"1");
  AnswerSuccess(1, 1, u"2");
  // A throwing onSuccess does not end a persistent query, and a throwing onFailure does not keep
  // it pending.
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);
  AnswerFailure(1, 1, 0, "");
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 0);
  EXPECT_EQ(TakeLog(), Json::parse(R"(["threw", "threw"])"));
}

TEST_F(AnswersTest, AnswersGoToTheQueryOfTheirBrowserAndContext) {
  renderer_->OpenBrowser(2);
  const std::int64_t subFrame = SubFrame();
  EXPECT_EQ(Eval("query('main')"), 1);
  // Request ids are shared by all contexts, so the first query of the sub-frame gets 2. Context
  // ids follow first use: 1 for the main frame, 2 for the sub-frame.
  EXPECT_EQ(Eval("query('sub')", subFrame), 2);
  AnswerSuccess(1, 2, u"\"wrong context\"");
  AnswerSuccess(2, 1, u"\"wrong context\"");
  // Context 1 and request 1 do exist, but not in browser 2. An answer is delivered only when
  // browser, context and request all belong to the same query.
  AnswerSuccess(1, 1, u"\"wrong browser\"", 2);
  EXPECT_EQ(TakeLog(), Json::array());
  EXPECT_EQ(TakeLog(subFrame), Json::array());
  AnswerSuccess(2, 2, u"\"sub\"");
  EXPECT_EQ(TakeLog(subFrame), Json::parse(R"([["success", "sub", "sub"]])"));
  EXPECT_EQ(TakeLog(), Json::array());
}

}  // namespace
