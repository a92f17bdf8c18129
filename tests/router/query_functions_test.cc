/*
 * Checks the two functions that page script calls, cefQuery and cefQueryCancel: which arguments
 * they accept, what they send to the browser process and how they look to the page. A call passes
 * its argument checks first; only then does the context get an id, the query a place in the table
 * and the browser a message. The tests run script in a frame, then compare its result with the
 * messages taken from the renderer and with the router's pending count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "router_fixture.h"

namespace {

using Json = nlohmann::json;

// One call to run in the page and its expected outcome.
struct ArgumentCase {
  std::string expression;
  // The message thrown; empty when the call is accepted.
  std::string thrown;
};

// Page script sees these texts, so they are spelled out here rather than taken from the code.
const std::string kSingleObject = "Invalid arguments; expecting a single object";
// The member is read like any property, so an inherited one or one behind a proxy counts. A getter
// that throws is treated like a missing member, its own error never reaching the caller, and a
// boxed String is not a string.
const std::string kRequest =
    "Invalid arguments; object member 'request' is required and must have type string";
// A callback may be left out, but once the member is there it must be a function; even an explicit
// undefined is refused. Members are checked in the order request, onSuccess, onFailure,
// persistent, and the first bad one decides the message, so with 7 for both callbacks this text is
// thrown.
const std::string kOnSuccess =
    "Invalid arguments; object member 'onSuccess' must have type function";
const std::string kOnFailure =
    "Invalid arguments; object member 'onFailure' must have type function";
// Nothing is converted to a boolean: 1, 'yes' and null are all refused.
const std::string kPersistent =
    "Invalid arguments; object member 'persistent' must have type boolean";
// The value must already be a whole number within 32 bits: 2147483647 is accepted, while
// 2147483648, 1.5 and '1' are not. An object's valueOf is not consulted.
const std::string kSingleInteger = "Invalid arguments; expecting a single integer";

// Accepted query calls return a request id; accepted cancel calls return false here, since
// nothing they name is pending.
const std::vector<ArgumentCase> kArgumentCases = {
    {"cefQuery()", kSingleObject},
    {"cefQuery({request: 'a'}, {request: 'b'})", kSingleObject},
    {"cefQuery('request')", kSingleObject},
    {"cefQuery(7)", kSingleObject},
    {"cefQuery(null)", kSingleObject},
    {"cefQuery(undefined)", kSingleObject},
    {"cefQuery({})", kRequest},
    {"cefQuery({request: 7})", kRequest},
    {"cefQuery({request: undefined})", kRequest},
    {"cefQuery({request: new String('boxed')})", kRequest},
    {"cefQuery([])", kRequest},
    {"cefQuery({get request() { throw new Error('getter'); }})", kRequest},
    {"cefQuery(new Proxy({}, {get() { throw new Error('trap'); }}))", kRequest},
    {"cefQuery({request: 'a', onSuccess: 7})", kOnSuccess},
    {"cefQuery({request: 'a', onSuccess: undefined})", kOnSuccess},
    {"cefQuery({request: 'a', onSuccess: 7, onFailure: 7})", kOnSuccess},
    {"cefQuery({request: 'a', get onSuccess() { throw 1; }})", kOnSuccess},
    {"cefQuery({request: 'a', onFailure: 'f'})", kOnFailure},
    {"cefQuery({request: 'a', onSuccess: function() {}, onFailure: {}})", kOnFailure},
    {"cefQuery({request: 'a', persistent: 'yes'})", kPersistent},
    {"cefQuery({request: 'a', persistent: 1})", kPersistent},
    {"cefQuery({request: 'a', persistent: null})", kPersistent},
    {"cefQuery({request: 'a', onSuccess: 7, persistent: 'x'})", kOnSuccess},
    // Accepted.
    {"cefQuery({request: ''})", ""},
    {"cefQuery({request: 'a', persistent: false})", ""},
    {"cefQuery({request: 'a', persistent: true, onSuccess: function() {}})", ""},
    {"cefQuery({request: 'a', onFailure: function() {}})", ""},
    {"cefQuery(Object.assign(function() {}, {request: 'on a function'}))", ""},
    {"cefQuery(new Proxy({request: 'through a proxy'}, {}))", ""},
    {"cefQuery(Object.create({request: 'inherited'}))", ""},
    {"cefQuery({request: 'x'.repeat(1 << 22)})", ""},
    // A getter that itself queries: the inner query completes first.
    {"cefQuery({get request() { cefQuery({request: 'inner'}); return 'outer'; }})", ""},
    {"cefQueryCancel()", kSingleInteger},
    {"cefQueryCancel('1')", kSingleInteger},
    {"cefQueryCancel(1.5)", kSingleInteger},
    {"cefQueryCancel(2147483648)", kSingleInteger},
    {"cefQueryCancel(NaN)", kSingleInteger},
    {"cefQueryCancel(1, 2)", kSingleInteger},
    {"cefQueryCancel({valueOf() { return 1; }})", kSingleInteger},
    {"cefQueryCancel(0)", ""},
    {"cefQueryCancel(-1)", ""},
    {"cefQueryCancel(2147483647)", ""},
};

class QueryFunctionsTest : public RouterTest {
 protected:
  void SetUp() override { LoadTestPage(); }
};

// All cases run in one page and one context, so queries accepted early stay pending and the counts
// build up over the loop.
TEST_F(QueryFunctionsTest, ChecksArgumentsBeforeAnythingIsRegisteredOrSent) {
  CefRefPtr<CefV8Context> context = renderer_->GetBrowser(kBrowser)->GetMainFrame()->GetV8Context();
  int accepted = 0;
  for (const ArgumentCase& c : kArgumentCases) {
    const bool cancel = c.expression.starts_with("cefQueryCancel(");
    const Json result = Try(c.expression);
    // Taken in every round, so that the list holds only what this case sent.
    const std::vector<headless::SentMessage> sent = TakeMessages("cefQueryMsg");
    EXPECT_TRUE(TakeMessages("cefQueryCancelMsg").empty()) << c.expression;
    if (!c.thrown.empty()) {
      EXPECT_EQ(result.value("thrown", ""), c.thrown) << c.expression;
      EXPECT_TRUE(sent.empty()) << c.expression;
      // A refused call gives the context no id.
      EXPECT_EQ(router_->FindContextId(context), accepted == 0 ? 0 : 1) << c.expression;
    } else if (cancel) {
      EXPECT_EQ(result, Json({{"value", false}})) << c.expression;
    } else {
      EXPECT_TRUE(result.contains("value") && result["value"].is_number_integer())
          << c.expression << " gave " << result.dump();
      EXPECT_FALSE(sent.empty()) << c.expression;
      // Counts messages rather than cases, because the getter case sends two, one for the inner
      // and one for the outer query. The nine accepted query cases therefore add up to ten.
      accepted += static_cast<int>(sent.size());
    }
  }
  EXPECT_GT(accepted, 0);
  // No query was answered or cancelled, so each message sent must match one pending entry.
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), accepted);
}

TEST_F(QueryFunctionsTest, SendsOneMessageWithTheQueryAndItsFrame) {
  CefRefPtr<CefBrowser> browser = renderer_->GetBrowser(kBrowser);
  const std::int64_t mainFrame = browser->GetMainFrame()->GetIdentifier();
  const std::int64_t subFrame = SubFrame();

  EXPECT_EQ(Eval("query('first')"), 1);
  // The sub-frame is the second context to query, so it gets context id 2, and the third query
  // shows that the main frame keeps id 1.
  EXPECT_EQ(Eval("query('second', true)", subFrame), 2);
  EXPECT_EQ(Eval("query('third')"), 3);

  const std::vector<headless::SentMessage> sent = TakeMessages("cefQueryMsg");
  ASSERT_EQ(sent.size(), 3u);
  struct Expected {
    std::int64_t frame;
    bool main;
    int context;
    int request;
    const char* text;
    bool persistent;
  };
  const Expected expected[] = {{mainFrame, true, 1, 1, "first", false},
                               {subFrame, false, 2, 2, "second", true},
                               {mainFrame, true, 1, 3, "third", false}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const CefRefPtr<CefListValue>& args = sent[i].args;
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(sent[i].browser, kBrowser);
    ASSERT_EQ(args->GetSize(), 7u);
    EXPECT_EQ(args->GetType(0), VTYPE_INT);
    EXPECT_EQ(args->GetType(1), VTYPE_INT);
    // The 64-bit frame id travels as two 32-bit integers, the low half first. The low half must
    // become unsigned before it is widened: for the id 0x180000000 it arrives as -2147483648, and
    // sign extension would otherwise set all the upper bits and lose the 1.
    const std::uint64_t frame = static_cast<std::uint32_t>(args->GetInt(0)) |
                                static_cast<std::uint64_t>(args->GetInt(1)) << 32;
    EXPECT_EQ(static_cast<std::int64_t>(frame), expected[i].frame);
    EXPECT_EQ(args->GetType(2), VTYPE_BOOL);
    EXPECT_EQ(args->GetBool(2), expected[i].main);
    EXPECT_EQ(args->GetInt(3), expected[i].context);
    EXPECT_EQ(args->GetInt(4), expected[i].request);
    EXPECT_EQ(args->GetType(5), VTYPE_STRING);
    EXPECT_EQ(args->GetString(5).ToString(), expected[i].text);
    EXPECT_EQ(args->GetType(6), VTYPE_BOOL);
    EXPECT_EQ(args->GetBool(6), expected[i].persistent);
  }
}

TEST_F(QueryFunctionsTest, FunctionsCannotBeListedReplacedOrDeleted) {
  for (const char* name : {"cefQuery", "cefQueryCancel"}) {
    SCOPED_TRACE(name);
    const std::string window = std::string("window.") + name;
    EXPECT_EQ(Eval("Object.keys(window).includes('" + std::string(name) + "')"), false);
    // Unlike Object.keys, a for-in loop also walks the prototype chain, so this finds a listed
    // function wherever it is defined.
    EXPECT_EQ(Eval("(function() { for (var key in window) if (key === '" + std::string(name) +
                   "') return true; return false; })()"),
              false);
    // Outside strict mode a refused delete or assignment is silently ignored, so the typeof that
    // follows is what shows that the function is still there.
    EXPECT_EQ(Eval("delete " + window + "; typeof " + window), "function");
    EXPECT_EQ(Eval(window + " = 1; typeof " + window), "function");
  }
  // Every frame gets the functions in its own context, not just the main one.
  EXPECT_EQ(Eval("typeof cefQuery", SubFrame()), "function");
}

TEST_F(QueryFunctionsTest, CancelDropsAQueryOnceAndOnlyFromItsOwnContext) {
  const std::int64_t subFrame = SubFrame();
  EXPECT_EQ(Eval("query('main')"), 1);
  EXPECT_EQ(Eval("query('sub')", subFrame), 2);
  TakeMessages("cefQueryMsg");

  // Both ids are pending, but each in the other context. Such a cancel returns false, sends
  // nothing and leaves the two queries in place.
  EXPECT_EQ(Eval("cefQueryCancel(1)", subFrame), false);
  EXPECT_EQ(Eval("cefQueryCancel(2)"), false);
  EXPECT_TRUE(TakeMessages("cefQueryCancelMsg").empty());
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 2);

  EXPECT_EQ(Eval("cefQueryCancel(1)"), true);
  // The first cancel removed the query, so repeating it returns false, and the browser process is
  // told only once.
  EXPECT_EQ(Eval("cefQueryCancel(1)"), false);
  const std::vector<headless::SentMessage> cancels = TakeMessages("cefQueryCancelMsg");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].args->GetSize(), 2u);
  EXPECT_EQ(cancels[0].args->GetInt(0), 1);
  // A cancel by script names its single request, here 1, whereas a released context sends 0 for
  // all of its queries.
  EXPECT_EQ(cancels[0].args->GetInt(1), 1);
  EXPECT_EQ(router_->CountPending(nullptr, nullptr), 1);

  // The answer to the cancelled query reaches nobody.
  AnswerSuccess(1, 1, u"\"late\"");
  EXPECT_EQ(TakeLog(), Json::array());
}

TEST_F(QueryFunctionsTest, ACancelCallAloneGivesTheContextItsId) {
  // The call passes its argument check, so the sub-frame's context takes id 1 although nothing was
  // pending. The main frame's query is therefore sent with context id 2.
  EXPECT_EQ(Eval("cefQueryCancel(5)", SubFrame()), false);
  EXPECT_EQ(Eval("query('main')"), 1);
  const std::vector<headless::SentMessage> sent = TakeMessages("cefQueryMsg");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args->GetInt(3), 2);
}

}  // namespace
