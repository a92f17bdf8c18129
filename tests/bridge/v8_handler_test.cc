/*
 * Runs scripts in an in-process renderer to check the sessions and the createObject notice that
 * V8Handler gives to pages. BridgeApp installs the functions whenever a context is created, Eval
 * calls them as a page would, and the messages and debug output that the renderer collects show
 * which sessions ended. Those collections are emptied when taken, so a test clears them before the
 * step it wants to observe.
 */
#include "bridge/v8_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/cef_app.h"
#include "renderer_checks.h"
#include "standin/headless/in_process.h"

namespace {

constexpr char kNotice[] =
    "This api is for IE, under chrome it's just reserved for testing client env and can't work "
    "like IE, for other usage, please referer to the new api doc";

// Serves `cefNewSession` and a few `external` functions from one handler per context, the way
// the renderer installs them.
class BridgeApp : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    // The functions below share this one handler, so it has to tell them apart by the name they
    // are called with.
    CefRefPtr<V8Handler> handler = new V8Handler();
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    global->SetValue(u"cefNewSession", CefV8Value::CreateFunction(u"cefNewSession", handler),
                     V8_PROPERTY_ATTRIBUTE_READONLY);
    CefRefPtr<CefV8Value> external = CefV8Value::CreateObject(nullptr);
    // The lower-case createobject and notify are installed to show what the handler does with
    // names it has no answer for.
    for (const char16_t* name :
         {u"createObject", u"CreateObject", u"createobject", u"notify", u"cefNewSession"}) {
      external->SetValue(name, CefV8Value::CreateFunction(name, handler),
                         V8_PROPERTY_ATTRIBUTE_READONLY);
    }
    global->SetValue(u"external", external, V8_PROPERTY_ATTRIBUTE_NONE);
  }
};

constexpr int kBrowser = 1;

class V8HandlerTest : public testing::Test {
 protected:
  V8HandlerTest() : renderer_(new BridgeApp()) {}

  // The result is text in JSON form: a string comes back with its quotes, a number as bare digits
  // that std::stol can read. Frame 0 means the main frame.
  std::string Eval(const std::string& code, std::int64_t frame = 0) {
    return test_support::EvalInFrame(renderer_, kBrowser, code, frame).value;
  }

  std::vector<headless::SentMessage> ReleasedSessions() {
    return test_support::TakeMessagesNamed(renderer_, "sessionReleased");
  }

  headless::InProcessRenderer renderer_;
};

TEST_F(V8HandlerTest, SessionIdsAreConsecutiveAcrossFramesAndFixed) {
  // Registered before the load, because the iframe asks for it while the page loads.
  renderer_.AddResource("http://bridge.test/child.html", "<p>child</p>");
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://bridge.test/",
                             "<iframe src='http://bridge.test/child.html'></iframe>"));
  std::int64_t child = 0;
  for (const headless::LoadedFrame& frame : renderer_.TakeLoaded()) {
    if (!frame.main) child = frame.frame;
  }
  ASSERT_NE(child, 0);

  // Stored on window so that later scripts can find the session and no collection can end it.
  const long first = std::stol(Eval("window.a = cefNewSession('a'); a.sessionId"));
  EXPECT_GT(first, 2000);
  // The child frame has its own context and handler, yet the number follows on, so the count
  // cannot belong to a handler. If a gets 2001, b gets 2002 and c 2003.
  EXPECT_EQ(std::stol(Eval("window.b = cefNewSession('b'); b.sessionId", child)), first + 1);
  EXPECT_EQ(std::stol(Eval("external.cefNewSession('c').sessionId")), first + 2);

  // Assigning to a read-only property is silently ignored outside strict mode, so the script goes
  // on and reads the old id.
  EXPECT_EQ(Eval("a.sessionId = 1; a.sessionId"), std::to_string(first));
  EXPECT_EQ(Eval("a.name = 'renamed'; a.name"), "\"renamed\"");
  EXPECT_EQ(Eval("Object.getOwnPropertyDescriptor(a, 'sessionId').writable"), "false");
  EXPECT_EQ(Eval("Object.getOwnPropertyDescriptor(a, 'name').writable"), "true");
}

TEST_F(V8HandlerTest, EveryDroppedSessionIsReportedOnceWithItsOriginalName) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://bridge.test/", "<p>sessions</p>"));
  renderer_.TakeMessages();
  renderer_.TakeDebugOutput();
  // A collector that counts references may release the dropped sessions before the collection.
  const long first =
      std::stol(Eval("window.kept = cefNewSession('kept');"
                     "(function () { var s = cefNewSession('x'); s.name = 'y'; cefNewSession(''); "
                     "cefNewSession(); return s.sessionId; })()"));

  renderer_.CollectGarbage();
  std::vector<headless::SentMessage> released = ReleasedSessions();
  std::map<int, std::string> names;
  for (const headless::SentMessage& message : released) {
    EXPECT_EQ(message.browser, kBrowser);
    // emplace refuses a key that is already there, so a second report for the same id fails here
    // instead of vanishing in the map.
    EXPECT_TRUE(
        names.emplace(message.args->GetInt(0), message.args->GetString(1).ToString()).second)
        << "session " << message.args->GetInt(0) << " reported twice";
  }
  const std::map<int, std::string> expected{{first, "x"}, {first + 1, ""}, {first + 2, ""}};
  EXPECT_EQ(names, expected);

  std::vector<std::string> traces = renderer_.TakeDebugOutput();
  // Sessions may be collected in any order, so the lines are sorted; those with an empty name come
  // first, as a blank sorts before 'x'.
  std::sort(traces.begin(), traces.end());
  EXPECT_EQ(traces,
            (std::vector<std::string>{"~CefV8Session name= sessionID=" + std::to_string(first + 1),
                                      "~CefV8Session name= sessionID=" + std::to_string(first + 2),
                                      "~CefV8Session name=x sessionID=" + std::to_string(first)}));

  // Another collection must not report the dropped sessions again, nor end the one window.kept
  // still refers to.
  renderer_.CollectGarbage();
  EXPECT_TRUE(ReleasedSessions().empty());
  EXPECT_EQ(Eval("kept.name"), "\"kept\"");
}

TEST_F(V8HandlerTest, NoticeForTheTwoCreateObjectNamesUndefinedForOthers) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://bridge.test/", "<p>external</p>"));
  const std::string notice = "\"" + std::string(kNotice) + "\"";
  EXPECT_EQ(Eval("external.createObject()"), notice);
  EXPECT_EQ(Eval("external.CreateObject(1, 2)"), notice);
  // typeof turns the undefined result into a string that can be compared.
  EXPECT_EQ(Eval("typeof external.createobject()"), "\"undefined\"");
  EXPECT_EQ(Eval("typeof external.notify('anything')"), "\"undefined\"");
  EXPECT_TRUE(ReleasedSessions().empty());
}

}  // namespace
