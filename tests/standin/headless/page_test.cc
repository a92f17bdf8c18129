// Pages: the order of the renderer's callbacks and events, sub-frames, navigations, console
// output and uncaught errors.
#include <gtest/gtest.h>

#include "script_engine_text.h"
#include "standin/headless/in_process.h"
#include "test_app.h"

namespace headless_test {
namespace {

using Strings = std::vector<std::string>;

// Runs whole pages through an in-process renderer and checks what they leave behind. A test
// registers the resources its frames will ask for, loads a page, then compares the callbacks
// recorded in the app with the console lines, errors, cancelled URLs and loaded frames taken from
// the renderer. Resources have to be added before the load that needs them, because sub-frames are
// fetched while the parent is being parsed. Script results come back as JSON, so an expected
// string carries its own quotes.
class PageTest : public ::testing::Test {
 protected:
  // Drains the console, so a second call gives just the lines logged since the first. The level
  // and text are joined with one space, which is why a line without text still ends in a space, as
  // in "log ".
  Strings ConsoleTexts() {
    Strings texts;
    for (const auto& line : renderer_->TakeConsole()) texts.push_back(line.level + " " + line.text);
    return texts;
  }

  // Has to stay above renderer_: members are initialised in declaration order and the renderer's
  // initialiser uses this pointer.
  CefRefPtr<TestApp> app_ = new TestApp();
  std::unique_ptr<headless::InProcessRenderer> renderer_ =
      std::make_unique<headless::InProcessRenderer>(app_);
};

// The first script runs before the iframe is parsed and the second one after it, so their lines
// show where the child's load falls. The relative src also checks that it resolves against the
// parent's directory.
constexpr const char* kParent = R"H(<html><head><script>
console.log('parent script 1', typeof window.injected);
document.addEventListener('DOMContentLoaded', function () { console.log('parent ready'); });
window.addEventListener('load', function () { console.log('parent load'); });
</script></head><body>
<iframe src="child.html"></iframe>
<script>console.log('parent script 2', document.getElementsByTagName('iframe').length);</script>
</body></html>)H";

// Uses window.onload where the parent uses addEventListener, so both ways of listening for the
// load event are covered. Logging location.href shows which URL the child believes it has.
constexpr const char* kChild = R"H(<script>
document.addEventListener('DOMContentLoaded', function () { console.log('child ready'); });
window.onload = function () { console.log('child load', location.href); };
</script>)H";

TEST_F(PageTest, CallbacksAndEventsComeInDocumentOrder) {
  // Runs for each new context, the sub-frame's and the later page's included.
  app_->onContextCreated = [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                              CefRefPtr<CefV8Context> context) {
    // The new context is entered while the handler runs, so objects can be made at once.
    EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context));
    // The parent's first script logs typeof window.injected; it prints "object" only if this
    // callback ran before any page script.
    context->GetGlobal()->SetValue(CefString("injected"), CefV8Value::CreateObject(nullptr),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
  };
  renderer_->AddResource("http://test/dir/child.html", kChild);
  ASSERT_TRUE(renderer_->Load(1, "http://test/dir/parent.html", kParent));

  // The child's navigation follows the parent's context, since the parser meets the iframe after
  // the parent already has somewhere to run script.
  EXPECT_EQ(app_->events, (Strings{"thread", "webkit", "browser-created 1",
                                   "navigate http://test/dir/parent.html",
                                   "context-created http://test/dir/parent.html",
                                   "navigate http://test/dir/child.html",
                                   "context-created http://test/dir/child.html"}));
  std::vector<headless::ConsoleLine> lines = renderer_->TakeConsole();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].frame, lines[1].frame) << "each frame's lines name that frame";
  EXPECT_EQ(lines[0].frame, lines[5].frame);
  EXPECT_EQ(lines[0].browser, 1);
  Strings texts;
  for (const auto& line : lines) texts.push_back(line.level + " " + line.text);
  // The child runs through its own ready and load events before the parent's second script, so
  // parsing of the parent waits for the sub-frame. The parent's ready and load events come last,
  // in that order.
  EXPECT_EQ(texts, (Strings{"log parent script 1 object", "log child ready",
                            "log child load http://test/dir/child.html", "log parent script 2 1",
                            "log parent ready", "log parent load"}));
  std::vector<headless::LoadedFrame> loaded = renderer_->TakeLoaded();
  // Frames are listed as they finish loading, so the child precedes the page that contains it.
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(lines[1].frame, loaded[0].frame);
  EXPECT_EQ(loaded[0].url, "http://test/dir/child.html");
  EXPECT_FALSE(loaded[0].main);
  EXPECT_EQ(loaded[1].url, "http://test/dir/parent.html");
  EXPECT_TRUE(loaded[1].main);

  CefRefPtr<CefBrowser> browser = renderer_->GetBrowser(1);
  ASSERT_EQ(browser->GetFrameCount(), 2u);
  // The identifier from the loaded-frame record is also the key for looking the frame up. The
  // handle is kept past the next navigation to see it become invalid.
  CefRefPtr<CefFrame> child = browser->GetFrame(loaded[0].frame);
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->IsMain());
  EXPECT_TRUE(child->GetParent()->IsMain());
  EXPECT_EQ(child->GetParent()->GetIdentifier(), browser->GetMainFrame()->GetIdentifier());
  EXPECT_NE(child->GetIdentifier() >> 32, 0);  // ids use their high half
  // The third argument picks the frame to evaluate in; the main frame would have answered with
  // parent.html.
  EXPECT_EQ(renderer_->Eval(1, "location.href", child->GetIdentifier()).value,
            "\"http://test/dir/child.html\"");

  // Navigating away releases both documents, the sub-frame's first.
  app_->events.clear();
  // The new navigation is announced while the old contexts still exist, and the new context is
  // made after both are gone. Browser 1 is reused, so no second browser-created event appears.
  ASSERT_TRUE(renderer_->Load(1, "http://test/next.html", "<p>next</p>"));
  EXPECT_EQ(app_->events, (Strings{"navigate http://test/next.html",
                                   "context-released http://test/dir/child.html",
                                   "context-released http://test/dir/parent.html",
                                   "context-created http://test/next.html"}));
  EXPECT_FALSE(child->IsValid());
  EXPECT_EQ(browser->GetFrameCount(), 1u);

  app_->events.clear();
  // The page's context is released before its browser is reported destroyed, so a handler for the
  // release still comes ahead of the browser's end.
  renderer_->CloseBrowser(1);
  EXPECT_EQ(app_->events,
            (Strings{"context-released http://test/next.html", "browser-destroyed 1"}));
}

// Covers two sources that need no registered resource: markup held in the attribute itself, and a
// URL that nothing was registered for.
TEST_F(PageTest, SrcdocAndUnknownSourcesMakeSubFrames) {
  ASSERT_TRUE(
      renderer_->Load(1, "http://test/",
                      "<iframe srcdoc=\"<script>console.log('inline child')</script>\"></iframe>"
                      "<iframe src=\"/missing.html\"></iframe>"));
  EXPECT_EQ(ConsoleTexts(), Strings{"log inline child"});
  Strings errors = renderer_->TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  // The message holds the resolved URL, not the "/missing.html" written in the markup.
  EXPECT_NE(errors[0].find("http://test/missing.html"), std::string::npos);
  std::vector<headless::LoadedFrame> loaded = renderer_->TakeLoaded();
  // The frame whose source is missing still counts as loaded, so there are two sub-frames plus the
  // main page.
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].url, "about:srcdoc");
  EXPECT_EQ(loaded[1].url, "http://test/missing.html");
}

// A page that frames itself would otherwise load without end. Here top.html loads self.html once,
// and the iframe inside self.html is refused because its URL is already that of an enclosing
// frame, leaving two contexts and one error.
TEST_F(PageTest, FramesDoNotLoadTheirOwnAncestors) {
  renderer_->AddResource("http://test/self.html", "<iframe src=\"self.html\"></iframe>");
  ASSERT_TRUE(renderer_->Load(1, "http://test/top.html", "<iframe src=\"self.html\"></iframe>"));
  EXPECT_EQ(app_->EventsStartingWith("context-created"),
            (Strings{"context-created http://test/top.html",
                     "context-created http://test/self.html"}));
  Strings errors = renderer_->TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ancestor"), std::string::npos) << errors[0];
}

TEST_F(PageTest, CancelledNavigationsLoadNothing) {
  // Matches on a substring of the whole URL, so it catches the page, the sub-frame and the mailto
  // target below, but not allowed.html.
  app_->cancelNavigation = [](const std::string& url) {
    return url.find("blocked") != std::string::npos;
  };
  renderer_->AddResource("http://test/blocked-frame.html", "<script>console.log('never')</script>");
  renderer_->AddResource("http://test/allowed.html", "<script>console.log('arrived')</script>");

  // Cancelling the main navigation makes Load fail before a context exists, so the page's script
  // has nowhere to run.
  EXPECT_FALSE(
      renderer_->Load(1, "http://test/blocked.html", "<script>console.log('never')</script>"));
  EXPECT_EQ(renderer_->TakeCancelled(), Strings{"http://test/blocked.html"});
  EXPECT_TRUE(app_->EventsStartingWith("context-created").empty());

  // A cancelled sub-frame does not fail its parent: Load succeeds and the one context counted is
  // the page's.
  ASSERT_TRUE(
      renderer_->Load(1, "http://test/page.html", "<iframe src=\"blocked-frame.html\"></iframe>"));
  EXPECT_EQ(renderer_->TakeCancelled(), Strings{"http://test/blocked-frame.html"});
  EXPECT_EQ(app_->EventsStartingWith("context-created").size(), 1u);

  // Assigning location does not stop the script, so the evaluation still yields its final 1. The
  // cancelled target is reported and the page stays where it was.
  EXPECT_EQ(renderer_->Eval(1, "location.href = 'mailto:someone@blocked.example'; 1").value, "1");
  EXPECT_EQ(renderer_->TakeCancelled(), Strings{"mailto:someone@blocked.example"});
  EXPECT_EQ(renderer_->Eval(1, "location.href").value, "\"http://test/page.html\"");

  // The navigation has been carried out by the time the next evaluation reads the URL.
  renderer_->Eval(1, "location.href = 'allowed.html'");
  EXPECT_EQ(renderer_->Eval(1, "location.href").value, "\"http://test/allowed.html\"");
  Strings console = ConsoleTexts();
  // The console was not drained earlier in this test, so this also shows that neither blocked
  // document ran its script.
  EXPECT_EQ(console, Strings{"log arrived"});
  EXPECT_TRUE(ConsoleTexts().empty());
}

TEST_F(PageTest, RemovedListenersDoNotFireAndFramesLoadUrls) {
  renderer_->AddResource("http://test/dir/next.html", "<script>console.log('next')</script>");
  ASSERT_TRUE(renderer_->Load(1, "http://test/dir/page.html", R"H(<script>
function ready() { console.log('removed listener ran'); }
document.addEventListener('DOMContentLoaded', ready);
document.removeEventListener('DOMContentLoaded', ready);
window.addEventListener('load', function () { console.log('kept listener ran'); });
</script>)H"));
  EXPECT_EQ(ConsoleTexts(), Strings{"log kept listener ran"});

  // LoadURL accepts a relative URL and resolves it against the frame's current page, giving
  // /dir/next.html. Running until idle lets the requested navigation happen before it is checked.
  renderer_->GetBrowser(1)->GetMainFrame()->LoadURL(CefString("next.html"));
  renderer_->RunUntilIdle();
  EXPECT_EQ(app_->EventsStartingWith("navigate").back(), "navigate http://test/dir/next.html");
  EXPECT_EQ(ConsoleTexts(), Strings{"log next"});
}

TEST_F(PageTest, ReportedUrlsAreNormalised) {
  // Leading blanks and trailing control characters are trimmed, and the newline inside the path is
  // removed, so "a", newline, "b.html" becomes "ab.html".
  ASSERT_TRUE(renderer_->Load(1, " \thttp://test/a\nb.html\r\n\x01", "<p></p>"));
  EXPECT_EQ(app_->EventsStartingWith("navigate"), Strings{"navigate http://test/ab.html"});
  EXPECT_EQ(renderer_->Eval(1, "location.href").value, "\"http://test/ab.html\"");
  // The doubled backslash leaves an escape for the script to read, so its string holds a real
  // newline between x and y.
  renderer_->Eval(1, "location.href = 'x\\ny.html'");
  EXPECT_EQ(app_->EventsStartingWith("navigate").back(), "navigate http://test/xy.html");
}

TEST_F(PageTest, ConsoleJoinsItsArgumentsAsAConsoleShowsThem) {
  ASSERT_TRUE(renderer_->Load(1, "http://test/", R"H(<script>
console.log('a', 1, true, null, undefined, {}, [1, 2], Symbol('s'));
console.info('i'); console.warn('w'); console.error('e');
console.log();
</script>)H"));
  // Objects and arrays show their string conversion, not JSON, and a symbol shows its description
  // although implicit conversion of a symbol to a string would throw.
  EXPECT_EQ(ConsoleTexts(), (Strings{"log a 1 true null undefined [object Object] 1,2 Symbol(s)",
                                     "info i", "warn w", "error e", "log "}));
}

// Script text reaches the document and the console whole: an unpaired surrogate becomes
// U+FFFD, as the engine's strings give it in UTF-8, and what follows it stays, NULs and
// characters past Latin-1 included.
TEST_F(PageTest, ScriptTextKeepsWhatFollowsAnUnpairedSurrogate) {
  ASSERT_TRUE(renderer_->Load(1, "http://test/", "<title></title><p id=p></p>"));
  // The raw literal passes the escapes through for the script engine to decode. The var and
  // function declarations become globals, which the later evaluations rely on; units lists UTF-16
  // code units one by one.
  renderer_->Eval(1, R"JS(
    var text = 'a\u0000b\ud800c\udc00d\u00e9\u20ac\ud83d\ude00e';
    var p = document.getElementById('p');
    function units(s) { return s.split('').map(function (u) { return u.charCodeAt(0); }); }
  )JS");
  // Each unpaired surrogate reads back as 65533, which is U+FFFD, while the proper pair survives
  // as 55357 and 56832. The 0 after 97 is the NUL, and the values after it show that nothing was
  // cut off there.
  const std::string kept = "[97,0,98,65533,99,65533,100,233,8364,55357,56832,101]";
  struct Case {
    const char* where;
    const char* code;
  };
  const Case cases[] = {
      {"textContent", "p.textContent = text; units(p.textContent)"},
      {"attribute", "p.setAttribute('title', text); units(p.getAttribute('title'))"},
      {"title", "document.title = text; units(document.title)"},
      {"outerHTML",
       "var q = document.createElement('p'); q.textContent = text;"
       "units(q.outerHTML.slice('<p>'.length, -'</p>'.length))"},
  };
  // Every route stores the text in the document and reads it back, so they share one expected
  // list. The outerHTML case first slices off the surrounding tags.
  for (const Case& c : cases) {
    EXPECT_EQ(renderer_->Eval(1, c.code).value, kept) << c.where;
  }
  renderer_->TakeConsole();
  // The expected text below adds the NUL as a separate char, because building a std::string from a
  // literal would stop at it.
  renderer_->Eval(1, "console.log(text)");
  // The formatter would break the line where a literal is split to end a hex escape.
  // clang-format off
  const std::string logged = std::string("log a") + '\0' + "b\xef\xbf\xbd" "c\xef\xbf\xbd" "d" +
                             "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "e";
  // clang-format on
  EXPECT_EQ(ConsoleTexts(), Strings{logged});
}

TEST_F(PageTest, UncaughtErrorsAreReportedAndLaterScriptsStillRun) {
  ASSERT_TRUE(renderer_->Load(1, "http://test/", R"H(<script>
throw new Error('first');
</script><script>console.log('second runs');
document.addEventListener('DOMContentLoaded', function () { null.boom; });
setTimeout(function () { throw 'from a timer'; }, 0);
</script>)H"));
  EXPECT_EQ(app_->EventsStartingWith("uncaught"),
            (Strings{"uncaught Uncaught Error: first",
                     std::string("uncaught Uncaught TypeError: ") +
                         test_support::EngineText("null is not an object (evaluating 'null.boom')",
                                                  "cannot read property 'boom' of null"),
                     "uncaught Uncaught from a timer"}));
  Strings console = ConsoleTexts();
  ASSERT_EQ(console.size(), 4u);
  EXPECT_EQ(console[0], "error Uncaught Error: first");
  EXPECT_EQ(console[1], "log second runs");

  CefRefPtr<CefFrame> frame = renderer_->GetBrowser(1)->GetMainFrame();
  frame->ExecuteJavaScript(CefString("undefinedFunction()"), CefString("http://test/x.js"), 0);
  EXPECT_EQ(ConsoleTexts(),
            Strings{std::string("error Uncaught ReferenceError: ") +
                    test_support::EngineText("Can't find variable: undefinedFunction",
                                             "'undefinedFunction' is not defined")});
}

TEST_F(PageTest, TimersRunInOrderAndCanBeCleared) {
  ASSERT_TRUE(renderer_->Load(1, "http://test/", R"H(<script>
var order = [];
setTimeout(function (a, b) { order.push('later ' + a + b); }, 20, 'x', 'y');
setTimeout(function () { order.push('first'); }, 0);
var cleared = setTimeout(function () { order.push('cleared'); }, 0);
clearTimeout(cleared);
setTimeout("order.push('code')", 0);
Promise.resolve().then(function () { order.push('microtask'); });
</script>)H"));
  // The microtask runs before the timers, and timers with equal delay run in the order they were
  // set. The cleared one is absent and the 20 ms one is still waiting.
  EXPECT_EQ(renderer_->Eval(1, "order").value, "[\"microtask\",\"first\",\"code\"]");
  EXPECT_TRUE(renderer_->RunUntilTimersDone(2000));
  // The extra setTimeout arguments reach the callback as a and b, giving "later xy".
  EXPECT_EQ(renderer_->Eval(1, "order").value, "[\"microtask\",\"first\",\"code\",\"later xy\"]");
}

TEST_F(PageTest, ProcessMessagesGoBothWays) {
  // The handler's return value is what Send gives back, so "ping" succeeds and "other" does not.
  app_->onMessage = [](CefRefPtr<CefProcessMessage> message) {
    return message->GetName().ToString() == "ping";
  };
  ASSERT_TRUE(renderer_->Load(3, "http://test/", "<p></p>"));
  CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create(CefString("ping"));
  EXPECT_TRUE(renderer_->Send(3, ping));
  EXPECT_FALSE(renderer_->Send(3, CefProcessMessage::Create(CefString("other"))));
  EXPECT_TRUE(renderer_->Send(4, ping));  // opens browser 4 first
  EXPECT_EQ(app_->EventsStartingWith("browser-created").back(), "browser-created 4");

  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(CefString("pong"));
  reply->GetArgumentList()->SetInt(0, 7);
  EXPECT_TRUE(renderer_->GetBrowser(3)->SendProcessMessage(PID_BROWSER, reply));
  // The same message is refused when aimed at the renderer process, and a refused message is not
  // recorded: one entry is taken below, not two.
  EXPECT_FALSE(renderer_->GetBrowser(3)->SendProcessMessage(PID_RENDERER, reply));
  std::vector<headless::SentMessage> sent = renderer_->TakeMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].browser, 3);
  EXPECT_EQ(sent[0].name, "pong");
  EXPECT_EQ(sent[0].args->GetInt(0), 7);
}

TEST_F(PageTest, TheDomReadyScriptOfTheRendererWorks) {
  // The DOM-ready report reads the document's outer HTML and URL when the DOM is ready.
  ASSERT_TRUE(renderer_->Load(1, "http://test/ready.html", R"H(<html><head><script>
document.addEventListener("DOMContentLoaded", function(event){
  var sourceCode = document.getElementsByTagName('html')[0].outerHTML;
  console.log(JSON.stringify({"v":"1.0", "params":[sourceCode, window.location.href]}));
});
</script></head><body><p class="x">a &amp; b</p></body></html>)H"));
  Strings console = ConsoleTexts();
  ASSERT_EQ(console.size(), 1u);
  // The page's HTML is inside a JSON string, so its quotes appear as backslash and quote. The
  // entity stays as &amp; because serialising escapes it again, and the closing tags show that the
  // whole document was parsed when the event fired.
  EXPECT_NE(console[0].find("<p class=\\\"x\\\">a &amp; b</p></body></html>\","
                            "\"http://test/ready.html\"]"),
            std::string::npos)
      << console[0];
}

}  // namespace
}  // namespace headless_test
