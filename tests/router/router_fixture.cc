/*
 * Puts a query router behind an in-process renderer, loads a page that calls it, and plays the
 * browser process's part. Script run through Eval starts a query, TakeMessages collects what the
 * renderer sent for it, and AnswerSuccess or AnswerFailure delivers a reply with the same context
 * and request ids. The page's callbacks then add to a log that TakeLog empties. A page must be
 * loaded before script can run in it.
 */
#include "router_fixture.h"

#include <utility>

#include "renderer_checks.h"
#include "router/query_messages.h"

const char kTestPageUrl[] = "http://router.test/page.html";
// Each frame has its own globals, so the sub-frame repeats the script and keeps a log of its own.
// Its copy uses single quotes because a double quote would end the srcdoc attribute.
const char kTestPage[] = R"(<!DOCTYPE html>
<html><head><script>
var log = [];
function record(kind, request) {
  return function() {
    var entry = [kind, request].concat(Array.prototype.slice.call(arguments));
    log.push(entry);
    console.log(JSON.stringify(entry));
  };
}
function query(request, persistent) {
  return cefQuery({request: request, persistent: !!persistent,
                   onSuccess: record("success", request),
                   onFailure: record("failure", request)});
}
</script></head>
<body><iframe srcdoc="<script>
var log = [];
function record(kind, request) {
  return function() { log.push([kind, request].concat(Array.prototype.slice.call(arguments))); };
}
function query(request, persistent) {
  return cefQuery({request: request, persistent: !!persistent,
                   onSuccess: record('success', request),
                   onFailure: record('failure', request)});
}
</script>"></iframe></body></html>)";

RouterTest::RouterTest() : RouterTest(QueryRouterConfig{}) {}

// router_ is declared before renderer_, so it exists when the forwarding app is built from it, and
// it is destroyed after the renderer.
RouterTest::RouterTest(QueryRouterConfig config, std::int32_t lastContextId,
                       std::int32_t lastRequestId)
    : router_(new QueryRouterImpl(std::move(config), lastContextId, lastRequestId)),
      renderer_(std::make_unique<headless::InProcessRenderer>(new RouterForwardingApp(router_))) {}

RouterTest::~RouterTest() = default;

void RouterTest::LoadTestPage(int browser) {
  ASSERT_TRUE(renderer_->Load(browser, kTestPageUrl, kTestPage));
}

nlohmann::json RouterTest::Eval(const std::string& code, std::int64_t frame, int browser) {
  const headless::EvalResult result = test_support::EvalInFrame(*renderer_, browser, code, frame);
  if (!result.ok) return nullptr;
  // With exceptions turned off, text that is not JSON gives a discarded value instead of throwing.
  return nlohmann::json::parse(result.value, nullptr, false);
}

// The code lands inside a return, so it must be a single expression: a statement would be a syntax
// error, which the try around it cannot catch.
nlohmann::json RouterTest::Try(const std::string& code, std::int64_t frame) {
  return Eval("(function() { try { return {value: (" + code +
                  ")}; } catch (e) { return {thrown: String(e && e.message)}; } })()",
              frame);
}

// splice(0) removes and returns all entries at once, so each is reported a single time.
nlohmann::json RouterTest::TakeLog(std::int64_t frame) { return Eval("log.splice(0)", frame); }

std::int64_t RouterTest::SubFrame(int browser) {
  CefRefPtr<CefBrowser> page = renderer_->GetBrowser(browser);
  std::vector<std::int64_t> frames;
  page->GetFrameIdentifiers(frames);
  const std::int64_t main = page->GetMainFrame()->GetIdentifier();
  for (std::int64_t frame : frames) {
    if (frame != main) return frame;
  }
  // After this failure, 0 makes Eval use the main frame.
  ADD_FAILURE() << "the page has no sub-frame";
  return 0;
}

std::vector<headless::SentMessage> RouterTest::TakeMessages(const std::string& name) {
  return test_support::TakeMessagesNamed(*renderer_, name);
}

// Slot 2 tells how to read the rest: after true, slot 3 is the response as text; after false, slot
// 3 is the code and slot 4 the message.
CefRefPtr<CefProcessMessage> RouterTest::SuccessMessage(int contextId, int requestId,
                                                        const std::u16string& response) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kDefaultQueryMessageName);
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetInt(0, contextId);
  arguments->SetInt(1, requestId);
  arguments->SetBool(2, true);
  arguments->SetString(3, CefString(response));
  return message;
}

CefRefPtr<CefProcessMessage> RouterTest::FailureMessage(int contextId, int requestId, int code,
                                                        const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kDefaultQueryMessageName);
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetInt(0, contextId);
  arguments->SetInt(1, requestId);
  arguments->SetBool(2, false);
  arguments->SetInt(3, code);
  arguments->SetString(4, text);
  return message;
}

void RouterTest::AnswerSuccess(int contextId, int requestId, const std::u16string& response,
                               int browser) {
  EXPECT_TRUE(renderer_->Send(browser, SuccessMessage(contextId, requestId, response)));
  // Runs the delivered answer, so the page's callbacks have logged before a test calls TakeLog.
  renderer_->RunUntilIdle();
}

void RouterTest::AnswerFailure(int contextId, int requestId, int code, const std::string& message,
                               int browser) {
  EXPECT_TRUE(renderer_->Send(browser, FailureMessage(contextId, requestId, code, message)));
  renderer_->RunUntilIdle();
}
