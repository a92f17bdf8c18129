// Every function that the system gives page script, called a great many times in a row: the
// router's count stays exact in this process, and the real child keeps working.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "measurements.h"
#include "renderer_checks.h"
#include "router_app.h"
#include "standin/headless/in_process.h"
#include "stress_child.h"
#include "stress_scale.h"

namespace {

using stress::Measure;

constexpr int kBrowser = 1;
constexpr std::int64_t kChunk = 20000;

// Each function does `count` calls and returns how many went as they must.
const char kFloodPage[] = R"(<html><head><script>
var ids = [];
function startQueries(count) {
  var accepted = 0;
  for (var i = 0; i < count; ++i) {
    var id = cefQuery({request: 'flood', onSuccess: function () {}});
    if (typeof id === 'number') { ids.push(id); ++accepted; }
  }
  return accepted;
}
function cancelQueries(count) {
  var cancelled = 0;
  for (var i = 0; i < count && ids.length > 0; ++i) if (cefQueryCancel(ids.pop()) === true) ++cancelled;
  return cancelled;
}
function cancelUnknown(count) {
  var refused = 0;
  for (var i = 0; i < count; ++i) if (cefQueryCancel(-1 - i) === false) ++refused;
  return refused;
}
function makeSessions(count) {
  var made = 0;
  for (var i = 0; i < count; ++i) if (typeof cefNewSession('s').sessionId === 'number') ++made;
  return made;
}
function callExternal(count) {
  var returned = 0;
  for (var i = 0; i < count; ++i) if (external.hostFunction(i, {}, [i]) === undefined) ++returned;
  return returned;
}
</script></head><body>bridge</body></html>)";

// A fifth of all bridge calls for each of the five kinds.
std::int64_t CallsPerFunction(std::int64_t calls) {
  Measure("bridge_calls", calls);
  return calls / 5;
}

const char* const kFunctions[] = {"startQueries", "cancelQueries", "cancelUnknown", "makeSessions",
                                  "callExternal"};

// Runs `function(chunk)` until `count` calls have been made; each chunk must report every call
// as it must be.
template <class Evaluate, class AfterChunk>
void CallInChunks(const std::string& function, std::int64_t count, Evaluate evaluate,
                  AfterChunk afterChunk) {
  for (std::int64_t done = 0; done < count; done += kChunk) {
    const std::int64_t chunk = std::min(kChunk, count - done);
    ASSERT_EQ(evaluate(function + "(" + std::to_string(chunk) + ")"), std::to_string(chunk))
        << function << " after " << done << " calls";
    afterChunk();
  }
}

TEST(BridgeFlood, TheRouterCountStaysExactThroughManyCallsOfEveryFunction) {
  const std::int64_t count = CallsPerFunction(stress::Sized(200000, 2000000));
  CefRefPtr<stress::RouterApp> app = new stress::RouterApp();
  headless::InProcessRenderer renderer(app);
  ASSERT_TRUE(renderer.Load(kBrowser, "http://bridge.test/", kFloodPage));
  renderer.TakeMessages();

  // Counted as they come, since keeping millions of messages would measure the test's memory.
  std::map<std::string, std::int64_t> sent;
  const auto countSent = [&] {
    for (const headless::SentMessage& message : renderer.TakeMessages()) ++sent[message.name];
  };
  const auto evaluate = [&](const std::string& code) {
    return test_support::EvalInFrame(renderer, kBrowser, code).value;
  };
  const auto pending = [&] {
    return app->router().CountPending(renderer.GetBrowser(kBrowser), nullptr);
  };

  CallInChunks("startQueries", count, evaluate, countSent);
  EXPECT_EQ(pending(), count);
  EXPECT_EQ(sent["cefQueryMsg"], count);
  CallInChunks("cancelQueries", count, evaluate, countSent);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(sent["cefQueryCancelMsg"], count);
  CallInChunks("cancelUnknown", count, evaluate, countSent);
  EXPECT_EQ(sent["cefQueryCancelMsg"], count) << "refused cancels send nothing";
  CallInChunks("makeSessions", count, evaluate, [] {});
  renderer.CollectGarbage();
  countSent();
  EXPECT_EQ(sent["sessionReleased"], count);
  CallInChunks("callExternal", count, evaluate, countSent);

  EXPECT_EQ(evaluate("typeof cefQuery({request: 'last'})"), "\"number\"");
  EXPECT_EQ(pending(), 1);
}

// Fewer in the short form than in this process: every query and cancel crosses to the host.
TEST(BridgeFlood, TheRealChildKeepsWorkingThroughManyCallsOfEveryFunction) {
  const std::int64_t count = CallsPerFunction(stress::Sized(100000, 2000000));
  stress::StressChild child;
  ASSERT_TRUE(child.ready());
  CefRefPtr<CefListValue> settings = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> info = CefDictionaryValue::Create();
  CefRefPtr<CefListValue> names = CefListValue::Create();
  names->SetString(0, stress::RouterApp::kExternalFunction);
  info->SetList(u"external", names);
  settings->SetDictionary(0, info);
  ASSERT_TRUE(child.driver().SendMessage(kBrowser, u"initalize_info", settings));
  ASSERT_EQ(child.driver().Load(kBrowser, "http://bridge.test/", kFloodPage),
            browser_process::LoadOutcome::kLoaded);
  const std::uint64_t queriesBefore = child.Count("cefQueryMsg");

  const auto evaluate = [&](const std::string& code) { return child.Eval(kBrowser, code); };
  for (const char* function : kFunctions) {
    CallInChunks(function, count, evaluate, [] {});
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(child.driver().CollectGarbage());
  EXPECT_EQ(child.Count("cefQueryMsg") - queriesBefore, static_cast<std::uint64_t>(count));
  EXPECT_EQ(child.Count("cefQueryCancelMsg"), static_cast<std::uint64_t>(count));
  EXPECT_EQ(child.Count("sessionReleased"), static_cast<std::uint64_t>(count));
  EXPECT_TRUE(child.QueryRoundTrip(kBrowser));
  EXPECT_EQ(child.driver().Quit().code, 0);
}

}  // namespace
