// Page script that fights the system: getters of the query options that throw or call back
// into the query functions, callbacks that re-enter them, replaced built-ins, and the bridge's
// functions called without end. The renderer keeps working, and the router holds exactly the
// queries that script started and nothing has ended: in this process, where the router's count
// can be read, and in the real child, which must simply survive it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measurements.h"
#include "renderer_checks.h"
#include "router_app.h"
#include "standin/headless/in_process.h"
#include "stress_child.h"
#include "stress_scale.h"

namespace {

using stress::Measure;

constexpr int kBrowser = 1;

// `q` and `c` are cefQuery and cefQueryCancel by other names, so that the cases read short.
const char kHelpers[] = R"(
function q(options) { return cefQuery(options); }
function c(id) { return cefQueryCancel(id); }
function attempt(f) { try { return f(); } catch (e) { return 'threw ' + e; } }
)";

// The helpers stand in the head of each page, so a script evaluated after the load can call q, c
// and attempt.
std::string Page(const std::string& body) {
  return std::string("<html><head><script>") + kHelpers + "</script></head><body>" + body +
         "</body></html>";
}

const char kPageUrl[] = "http://hostile.test/page.html";
const char kElsewhereUrl[] = "http://hostile.test/elsewhere.html";

// `times` repeats the answer to the same query, which AnswerLatest finds again by its text. With 2
// for a query that is not persistent, the second answer comes after the first has ended it and
// must do nothing.
struct Answer {
  const char* request;
  bool success;
  int times;
};

struct HostileCase {
  const char* what;
  const char* script;
  std::vector<Answer> answers;  // given, in order, to the latest query with each request
  // Queries still pending afterwards; -1 where the engine may accept or refuse the calls (then
  // what the messages say must hold: one pending query per query message not ended since).
  int pending;
};

// GoogleTest finds this by argument-dependent lookup and prints the description as the parameter's
// value in its reports.
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.what; }

// The pending counts follow from the scripts. A hundred nested getters give levels 100 down to 1
// plus the leaf, so 101. Cancelling an id before its query exists ends nothing, so the probe and
// the query itself make 2. The persistent query that cancels itself is answered three times, but
// its callback runs only for the first, which leaves a single 'next'. A failure ends its query and
// its callback starts fifty, so 50. Where the page navigates away, the context takes its queries
// with it and 0 remain.
const HostileCase kCases[] = {
    {"a getter of the request that throws",
     "attempt(function () { return q({get request() { throw new Error('boom'); }}); })",
     {},
     0},
    {"a getter of onSuccess that throws",
     "attempt(function () { return q({request: 'a', get onSuccess() { throw 1; }}); })",
     {},
     0},
    {"a getter of persistent that throws",
     "attempt(function () { return q({request: 'a', get persistent() { throw 1; }}); })",
     {},
     0},
    {"options behind a proxy whose traps throw",
     "attempt(function () { return q(new Proxy({}, {get: function () { throw 1; },"
     " has: function () { throw 2; }, getOwnPropertyDescriptor: function () { throw 3; }})); })",
     {},
     0},
    {"a getter of the request that starts a query",
     "q({get request() { q({request: 'inner'}); return 'outer'; }})",
     {},
     2},
    {"getters a hundred deep that each start a query",
     "function deep(n) { return n == 0 ? {request: 'leaf'} :"
     " {get request() { q(deep(n - 1)); return 'level' + n; }}; } q(deep(100))",
     {},
     101},
    {"a getter that starts the same query again until the stack runs out",
     "var o = {get request() { q(o); return 'r'; }}; attempt(function () { return q(o); })",
     {},
     -1},
    {"a getter of the request that cancels an earlier query",
     "var first = q({request: 'first'}); q({get request() { c(first); return 'second'; }})",
     {},
     1},
    {"a getter that cancels the id the query is about to get",
     "var next = q({request: 'probe'}) + 1; q({get request() { c(next); return 'x'; }})",
     {},
     2},
    {"a getter of onSuccess that starts a query",
     "q({request: 'a', get onSuccess() { q({request: 'b'}); return function () {}; }})",
     {},
     2},
    {"cancel arguments that convert badly",
     "q({request: 'kept'}); [{valueOf: function () { throw 1; }}, Symbol(), Math.pow(2, 31), -0,"
     " NaN, 1.5, '1', null, undefined].map(function (v) { return attempt(function () {"
     " return c(v); }); })",
     {},
     1},
    {"the query function called in other ways",
     "[function () { return new cefQuery({request: 'new'}); },"
     " function () { return cefQuery.call(42, {request: 'call'}); },"
     " function () { return Reflect.apply(cefQuery, null, [{request: 'reflect'}]); },"
     " function () { return cefQuery.bind(null)({request: 'bound'}); },"
     " function () { return cefQueryCancel.call(null, 1); }].map(attempt)",
     {},
     -1},
    {"requests that are huge or odd",
     "q({request: new Array(1 << 20).join('x')}); q({request: '\\ud800'}); q({request: '\\0'});"
     " q({request: ''})",
     {},
     4},
    {"a replaced JSON",
     "JSON = {parse: function () { throw 1; }, stringify: function () { throw 2; }};"
     " q({request: 'json', onSuccess: function (v) { window.got = v; }})",
     {{"json", true, 1}},
     0},
    {"a replaced Array.prototype",
     "Array.prototype.push = Array.prototype.slice = Array.prototype.map = function () { throw 1; };"
     " Object.defineProperty(Array.prototype, '0', {get: function () { throw 2; },"
     " set: function () { throw 3; }, configurable: true}); q({request: 'array'})",
     {{"array", false, 1}},
     0},
    {"getters of the option names on Object.prototype",
     "['request', 'onSuccess', 'onFailure', 'persistent'].forEach(function (k) {"
     " Object.defineProperty(Object.prototype, k, {get: function () { throw new Error(k); },"
     " configurable: true}); }); [attempt(function () { return q({request: 'own'}); }),"
     " attempt(function () { return q({}); })].concat(['request', 'onSuccess', 'onFailure',"
     " 'persistent'].map(function (k) { return delete Object.prototype[k]; }))",
     {},
     -1},
    {"a replaced Function.prototype.call and apply",
     "Function.prototype.call = Function.prototype.apply = function () { throw 1; };"
     " q({request: 'fn', onSuccess: function () { window.fnOk = true; }})",
     {{"fn", true, 1}},
     0},
    {"a replaced document.addEventListener",
     "document.addEventListener = function () { throw 1; }; q({request: 'doc'})",
     {},
     1},
    {"an onSuccess that throws",
     "q({request: 'throws', onSuccess: function () { throw new Error('callback'); }})",
     {{"throws", true, 2}},
     0},
    {"an onFailure that starts fifty queries",
     "q({request: 'fails', onFailure: function () { for (var i = 0; i < 50; ++i)"
     " q({request: 'again'}); }})",
     {{"fails", false, 1}},
     50},
    {"a persistent onSuccess that cancels itself and starts another",
     "var self = q({request: 'self', persistent: true, onSuccess: function () { c(self);"
     " q({request: 'next'}); }})",
     {{"self", true, 3}},
     1},
    {"a persistent onSuccess that cancels the other queries",
     "var others = [q({request: 'o1'}), q({request: 'o2'})]; q({request: 'boss', persistent: true,"
     " onSuccess: function () { others.forEach(function (id) { c(id); }); }})",
     {{"boss", true, 2}},
     1},
    {"an onSuccess that starts a query and navigates away",
     "q({request: 'leave', onSuccess: function () { q({request: 'doomed'});"
     " location.href = 'http://hostile.test/elsewhere.html'; }})",
     {{"leave", true, 1}},
     0},
    {"a getter of the request that navigates away",
     "q({get request() { location.href = 'http://hostile.test/elsewhere.html'; return 'leaving'; }})",
     {},
     0},
};

// The messages the renderer has sent so far, with the answers a test gives to its queries.
class InProcessPage {
 public:
  InProcessPage() : app_(new stress::RouterApp()), renderer_(app_) {
    // The cases that navigate need a page to arrive at.
    renderer_.AddResource(kElsewhereUrl, Page("elsewhere"));
  }

  headless::InProcessRenderer& renderer() { return renderer_; }
  QueryRouter& router() { return app_->router(); }

  // The router's own count, which the test holds against the one that PendingByMessages derives
  // from the traffic.
  int Pending() { return router().CountPending(renderer_.GetBrowser(kBrowser), nullptr); }

  std::vector<headless::SentMessage> Named(const std::string& name) {
    // Messages stay in sent_ until Forget, so asking for a name twice returns the earlier ones
    // again. That is how a query can be answered repeatedly.
    Collect();
    return test_support::Named(sent_, name);
  }
  void Forget() {
    // What was sent but not yet fetched has to be taken first, or it would turn up after the
    // clearing as if it were new.
    Collect();
    sent_.clear();
  }

  // Answers the latest query with this request text; false when there was none.
  bool AnswerLatest(const std::string& request, bool success) {
    std::vector<headless::SentMessage> queries = Named("cefQueryMsg");
    // Searching from the end finds the newest query when several share a text.
    for (auto query = queries.rbegin(); query != queries.rend(); ++query) {
      if (query->args->GetString(5).ToString() != request) continue;
      CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("cefQueryMsg");
      CefRefPtr<CefListValue> args = answer->GetArgumentList();
      // The two numbers that identify the query go back unchanged, moved from places 3 and 4 of
      // the query to 0 and 1 of the answer. PendingByMessages uses the same pair as its key.
      args->SetInt(0, query->args->GetInt(3));
      args->SetInt(1, query->args->GetInt(4));
      args->SetBool(2, success);
      if (success) {
        // The response is JSON text, hence the inner quotes: the page's callback gets the plain
        // string ok.
        args->SetString(3, "\"ok\"");
      } else {
        args->SetInt(3, -1);
        args->SetString(4, "refused");
      }
      renderer_.Send(kBrowser, answer);
      // The callback, and whatever queries or cancels it sends, must be through before the next
      // answer looks for its query or the test counts.
      renderer_.RunUntilIdle();
      return true;
    }
    return false;
  }

  // Queries whose messages went out and that no answer or cancel has ended since: a cancel
  // ends its query, an answer ends one that is not persistent, a failure ends any.
  int PendingByMessages(const std::vector<Answer>& answers) {
    // A query is known by the pair of numbers in its message, since several may carry the same
    // text: the fifty 'again' queries are fifty entries here but one in latestByRequest.
    std::set<std::pair<int, int>> started;
    std::map<std::string, std::pair<int, int>> latestByRequest;
    std::map<std::pair<int, int>, bool> persistent;
    for (const headless::SentMessage& query : Named("cefQueryMsg")) {
      const std::pair<int, int> key{query.args->GetInt(3), query.args->GetInt(4)};
      started.insert(key);
      // A later query overwrites an earlier one with the same text, in line with AnswerLatest. The
      // two agree only as long as no callback starts a query with the text being answered.
      latestByRequest[query.args->GetString(5).ToString()] = key;
      persistent[key] = query.args->GetBool(6);
    }
    std::set<std::pair<int, int>> ended;
    for (const headless::SentMessage& cancel : Named("cefQueryCancelMsg")) {
      ended.insert({cancel.args->GetInt(0), cancel.args->GetInt(1)});
    }
    for (const Answer& answer : answers) {
      const auto found = latestByRequest.find(answer.request);
      // `times` does not matter here: one success ends a query that is not persistent, and no
      // number of them ends a persistent one. The query 'boss', answered twice, still counts as
      // pending, while the two it cancelled do not.
      if (found != latestByRequest.end() && (!answer.success || !persistent[found->second])) {
        ended.insert(found->second);
      }
    }
    int pending = 0;
    // Counting over the started queries keeps a cancel for an unknown id from lowering the result.
    for (const std::pair<int, int>& key : started) pending += ended.count(key) ? 0 : 1;
    return pending;
  }

 private:
  void Collect() {
    for (headless::SentMessage& message : renderer_.TakeMessages())
      sent_.push_back(std::move(message));
  }

  // The order of these members matters: renderer_ is built from app_, so app_ has to come first.
  CefRefPtr<stress::RouterApp> app_;
  headless::InProcessRenderer renderer_;
  std::vector<headless::SentMessage> sent_;
};

class HostilePage : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePage, KeepsTheRouterConsistentInThisProcess) {
  const HostileCase& hostile = GetParam();
  InProcessPage page;
  ASSERT_TRUE(page.renderer().Load(kBrowser, kPageUrl, Page("hostile")));
  // Drops what loading the page sent, so that the counts below cover the script alone.
  page.Forget();

  // The result is left unchecked, because a hostile script may well end in an exception; what
  // counts is the state it leaves behind.
  page.renderer().Eval(kBrowser, hostile.script);
  page.renderer().RunUntilIdle();
  for (const Answer& answer : hostile.answers) {
    for (int time = 0; time < answer.times; ++time) {
      ASSERT_TRUE(page.AnswerLatest(answer.request, answer.success))
          << "no query " << answer.request;
    }
  }
  const std::vector<headless::SentMessage> cancels = page.Named("cefQueryCancelMsg");
  // A cancel with 0 in second place stands for a whole context instead of one query, which shows
  // that the page was left.
  const bool navigated = std::any_of(cancels.begin(), cancels.end(), [](const auto& cancel) {
    return cancel.args->GetInt(1) == 0;
  });
  const int pending = page.Pending();
  if (hostile.pending >= 0) {
    EXPECT_EQ(pending, hostile.pending);
  } else {
    EXPECT_EQ(pending, page.PendingByMessages(hostile.answers));
  }
  // After a navigation the messages no longer add up query by query: the single cancel for the
  // context matches none of the started pairs, so PendingByMessages would still count queries that
  // are gone.
  if (!navigated) {
    EXPECT_EQ(pending, page.PendingByMessages(hostile.answers))
        << "every query message stands for one pending query until it is ended";
  }

  // A normal query still goes there and back.
  page.Forget();
  // Unless the script navigated away, this runs in the same page, with any built-ins it replaced
  // still replaced.
  const headless::EvalResult started =
      page.renderer().Eval(kBrowser,
                           "typeof cefQuery({request: 'normal', onSuccess: function (v) {"
                           " window.normal = v; }})");
  ASSERT_TRUE(started.ok) << started.value;
  EXPECT_EQ(started.value, "\"number\"");
  ASSERT_TRUE(page.AnswerLatest("normal", true));
  // Eval gives its value as JSON text, so the string ok comes back in quotes.
  EXPECT_EQ(page.renderer().Eval(kBrowser, "window.normal").value, "\"ok\"");
  // The normal query has started and ended, so the count must be what the hostile script left,
  // neither more nor less.
  EXPECT_EQ(page.Pending(), pending);

  // Going away drops whatever is left, with one cancel for the whole context.
  page.Forget();
  ASSERT_TRUE(page.renderer().Load(kBrowser, "http://hostile.test/quiet.html", Page("quiet")));
  EXPECT_EQ(page.Pending(), 0);
  // The number of queries makes no difference: 101 pending ones give one message, and none pending
  // gives no message at all.
  EXPECT_EQ(page.Named("cefQueryCancelMsg").size(), pending > 0 ? 1u : 0u);
}

TEST_P(HostilePage, LeavesTheRealChildWorking) {
  const HostileCase& hostile = GetParam();
  stress::StressChild child;
  ASSERT_TRUE(child.ready());
  child.driver().AddResource(kElsewhereUrl, Page("elsewhere"));
  // Replies are set by request text before the script runs, so that a query finds its reply as
  // soon as it is sent. They carry the same values that AnswerLatest uses.
  for (const Answer& answer : hostile.answers) {
    browser_process::QueryAnswer reply;
    reply.success = answer.success;
    reply.response = u"\"ok\"";
    reply.code = -1;
    reply.message = u"refused";
    child.driver().Respond(CefString(answer.request), reply);
  }
  ASSERT_EQ(child.driver().Load(kBrowser, kPageUrl, Page("hostile")),
            browser_process::LoadOutcome::kLoaded);
  // Only an answer to the evaluation is required, not a successful script. A child that died or
  // hung would fail here or at the wait for idleness.
  ASSERT_TRUE(child.driver().Eval(kBrowser, "main", hostile.script));
  ASSERT_TRUE(child.driver().Idle());
  // Unlike the test above, the closing query runs in a fresh page, so it shows that the process
  // still works and not that the hostile page does.
  ASSERT_EQ(child.driver().Load(kBrowser, "http://hostile.test/quiet.html", Page("quiet")),
            browser_process::LoadOutcome::kLoaded);
  EXPECT_TRUE(child.QueryRoundTrip(kBrowser));
  EXPECT_EQ(child.driver().Quit().code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           // Test names may hold only letters, digits and underscores, so "a
                           // replaced JSON" becomes "areplacedJSON". Names must also be unique, so
                           // two descriptions may not differ merely in spaces or punctuation.
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             // isalnum is undefined for negative values, which a plain char can
                             // have, hence the cast.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
