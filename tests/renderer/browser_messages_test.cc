// "initalize_info", "CallJs" and what goes to the router instead.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "log_capture.h"
#include "renderer_fixture.h"

namespace {

// record() notes its receiver and arguments, so a test sees both how it was called and with what.
// The iframe has its own calls and record(), so a call that reached the wrong frame would show up
// there.
constexpr char kPage[] =
    "<script>"
    "var calls = [];"
    "function record() {"
    "  calls.push({self: this === window, args: Array.prototype.slice.call(arguments)});"
    "}"
    "function fails() { calls.push('fails'); throw new Error('boom'); }"
    "var notAFunction = 5;"
    "</script>"
    "<iframe srcdoc=\"<script>var calls = []; function record() { calls.push('sub'); }</script>\">"
    "</iframe>";

// One message and its expected effect. The first string that fill puts in the list names the
// function and the rest are its arguments; handled is the result expected from Send.
struct PageCall {
  const char* what;
  const char16_t* name;
  std::function<void(CefRefPtr<CefListValue>)> fill;
  bool handled;
  const char* calls;  // the page's record of calls, as JSON
};

// Lets gtest print a case by its description instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const PageCall& call) { return out << call.what; }

class CallJsTest : public RendererFixture, public testing::WithParamInterface<PageCall> {};

TEST_P(CallJsTest, CallsAGlobalFunctionOfTheMainFrameWithStringArguments) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/", kPage));
  const std::vector<std::int64_t> subFrames = LoadedSubFrames();
  // Fatal, because subFrames[0] is read below.
  ASSERT_EQ(subFrames.size(), 1u);
  const PageCall& call = GetParam();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(call.name);
  call.fill(message->GetArgumentList());

  EXPECT_EQ(Send(message), call.handled);
  // The script's result is itself a string, so it comes back quoted as JSON once more. The
  // expected text gets the same treatment through dump(): [] becomes "[]".
  EXPECT_EQ(Eval("JSON.stringify(calls)"), nlohmann::json(call.calls).dump());
  EXPECT_EQ(Eval("JSON.stringify(calls)", subFrames[0]), "\"[]\"");
}

void Strings(CefRefPtr<CefListValue> list, std::initializer_list<const char16_t*> strings) {
  // Writing at the current size appends, so record, a, b land at 0, 1 and 2.
  for (const char16_t* text : strings) list->SetString(list->GetSize(), text);
}

// The message counts as handled even when nothing can be called: with no name, a missing global or
// a value that is no function. The function that throws notes its call first, so the record shows
// that it ran. Message names are case-sensitive, so calljs is not handled.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallJsTest,
    testing::Values(PageCall{"no arguments", u"CallJs",
                             [](auto list) { Strings(list, {u"record"}); }, true,
                             R"([{"self":true,"args":[]}])"},
                    PageCall{"two strings", u"CallJs",
                             [](auto list) {
                               Strings(list, {u"record", u"a", u"b"});
                             },
                             true, R"([{"self":true,"args":["a","b"]}])"},
                    PageCall{"an integer reads as empty", u"CallJs",
                             [](auto list) {
                               Strings(list, {u"record"});
                               // Index 1 is the first argument. The integer is not converted to
                               // text but still holds its place as an empty string, so c stays the
                               // second argument.
                               list->SetInt(1, 7);
                               list->SetString(2, u"c");
                             },
                             true, R"([{"self":true,"args":["","c"]}])"},
                    PageCall{"a number", u"CallJs",
                             [](auto list) { Strings(list, {u"notAFunction"}); }, true, "[]"},
                    PageCall{"a missing global", u"CallJs",
                             [](auto list) { Strings(list, {u"missing"}); }, true, "[]"},
                    PageCall{"no name", u"CallJs", [](auto) {}, true, "[]"},
                    PageCall{"a function that throws", u"CallJs",
                             [](auto list) { Strings(list, {u"fails"}); }, true, R"(["fails"])"},
                    PageCall{"the name in other letter case", u"calljs",
                             [](auto list) { Strings(list, {u"record"}); }, false, "[]"}));

using BrowserMessagesTest = RendererFixture;

TEST_F(BrowserMessagesTest, CallJsLogsOnlyAtDebugThreshold) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/", kPage));
  // Level 1 must record nothing and level 0 exactly one line. Each turn has its own LogCapture, so
  // the second count starts from nothing.
  for (const int level : {1, 0}) {
    LogCapture log(level);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(u"CallJs");
    Strings(message->GetArgumentList(), {u"record"});
    EXPECT_TRUE(Send(message));
    if (level == 1) {
      EXPECT_TRUE(log.records().empty());
    } else {
      ASSERT_EQ(log.records().size(), 1u);
      // Only the end is compared, because other text comes before it in the record.
      EXPECT_TRUE(
          log.records()[0].ends_with(" DEBUG - RendererApp::OnProcessMessageReceived, CallJs"));
    }
  }
}

TEST_F(BrowserMessagesTest, CallJsWithoutADocumentCallsNothing) {
  renderer_.OpenBrowser(kBrowser);
  ASSERT_TRUE(renderer_.TakeDebugOutput().empty()) << "the browser must have no context yet";
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(u"CallJs");
  Strings(message->GetArgumentList(), {u"record"});
  // The message is still handled, although there is no context in which to look up the function.
  EXPECT_TRUE(Send(message));
}

TEST_F(BrowserMessagesTest, SettingsAreReplacedOnlyByADictionary) {
  ASSERT_TRUE(SendExternalNames({u"first"}));
  EXPECT_EQ(renderer_.TakeDebugOutput(),
            std::vector<std::string>{"OnProcessMessageReceived start\n"});
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/", "<p>one</p>"));
  renderer_.TakeDebugOutput();

  // Two messages without a dictionary, one with a string in its place and one with no argument at
  // all. Both are handled, but the names sent before stay in force.
  CefRefPtr<CefProcessMessage> notSettings = CefProcessMessage::Create(u"initalize_info");
  notSettings->GetArgumentList()->SetString(0, u"external");
  EXPECT_TRUE(Send(notSettings));
  EXPECT_TRUE(Send(CefProcessMessage::Create(u"initalize_info")));
  // A new document is needed to see the settings, since a context takes them when it is set up.
  // That first is still there shows that neither message replaced them.
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/2", "<p>two</p>"));
  EXPECT_EQ(Eval("Object.keys(external).join()"), "\"first\"");

  ASSERT_TRUE(SendExternalNames({u"second"}));
  EXPECT_EQ(Eval("Object.keys(external).join()"), "\"first\"")
      << "a context keeps what it was set up with";
  // The next document is the first to get the new names, and they replace the old ones instead of
  // adding to them.
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/3", "<p>three</p>"));
  EXPECT_EQ(Eval("Object.keys(external).join()"), "\"second\"");
}

TEST_F(BrowserMessagesTest, OtherNamesGoToTheRouter) {
  // Differs from the settings message only in its capital letter, which is enough for it to go
  // unhandled.
  EXPECT_FALSE(Send(CefProcessMessage::Create(u"Initalize_info")));
  EXPECT_FALSE(Send(CefProcessMessage::Create(u"cefQueryCancelMsg")));
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(u"cefQueryMsg");
  answer->GetArgumentList()->SetInt(0, 1);
  answer->GetArgumentList()->SetInt(1, 1);
  answer->GetArgumentList()->SetBool(2, true);
  EXPECT_TRUE(Send(answer)) << "the router's own answers are handled";
  // A settings message writes a start line to the debug output, as the test above shows; these
  // names must leave it empty.
  EXPECT_TRUE(renderer_.TakeDebugOutput().empty());
}

}  // namespace
