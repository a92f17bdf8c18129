// The DOM-ready script on its own, in a renderer whose only addition is the script's extension:
// the page stands in for the query function, so what the script hands over is seen as it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "renderer/dom_ready_extension.h"
#include "standin/headless/in_process.h"

namespace {

class ExtensionOnlyApp : public CefRefCounted<CefApp, CefRenderProcessHandler> {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnWebKitInitialized() override { RegisterDomReadyExtension(); }
};

constexpr int kBrowser = 1;
constexpr char kPageUrl[] = "http://page.test/ready.html";

// Records every query the script makes, and how many it had made when its start returned.
constexpr char kPage[] =
    "<html><head><title>ready</title></head><body><p class=\"x\">report &amp; me</p>"
    "<script>"
    "var queries = [];"
    "window.cefQuery = function(query) { queries.push(query); };"
    "InitDomEventListener();"
    "var queriesAtStart = queries.length;"
    "</script></body></html>";

class DomReadyScriptTest : public testing::Test {
 protected:
  DomReadyScriptTest() : renderer_(new ExtensionOnlyApp()) {}

  void SetUp() override { ASSERT_TRUE(renderer_.Load(kBrowser, kPageUrl, kPage)); }

  // The expression's value as JSON; a failure when it throws.
  nlohmann::json Eval(const std::string& code) {
    const headless::EvalResult result = renderer_.Eval(kBrowser, code);
    EXPECT_TRUE(result.ok) << code << ": " << result.value;
    return result.ok ? nlohmann::json::parse(result.value) : nlohmann::json();
  }

  std::vector<std::string> TakeConsole() {
    std::vector<std::string> lines;
    for (const headless::ConsoleLine& line : renderer_.TakeConsole()) lines.push_back(line.text);
    return lines;
  }

  headless::InProcessRenderer renderer_;
};

TEST_F(DomReadyScriptTest, WaitsForTheDomThenQueriesOnceAndLogsAroundIt) {
  EXPECT_EQ(Eval("queriesAtStart"), 0);
  EXPECT_EQ(Eval("queries.length"), 1);
  EXPECT_EQ(TakeConsole(), (std::vector<std::string>{"on dom ready", "on dom ready exit"}));
  EXPECT_EQ(Eval("typeof dom_event_query + typeof dom_event_request + typeof sourceCode"),
            "undefinedundefinedundefined")
      << "the script leaves nothing in the page but its start function";
}

// The host reads the request by its method name, so the text is checked to the letter: the
// members in this order, nothing else, the document as the page now serialises it.
TEST_F(DomReadyScriptTest, RequestsTheDocumentAndUrlAsOneNonPersistentQuery) {
  const nlohmann::json html = Eval("document.documentElement.outerHTML");
  ASSERT_TRUE(html.is_string());
  ASSERT_NE(html.get<std::string>().find("<p class=\"x\">report &amp; me</p>"), std::string::npos)
      << html;
  const std::string expected =
      "{\"v\":\"1.0\",\"method\":\"external._OnDOMContentLoaded\","
      "\"params\":[" +
      html.dump() + ",\"" + kPageUrl + "\"]}";

  EXPECT_EQ(Eval("queries[0].request"), expected);
  EXPECT_EQ(Eval("queries[0].persistent"), false);
  EXPECT_EQ(Eval("Object.keys(queries[0]).join()"), "request,persistent,onSuccess,onFailure");
}

TEST_F(DomReadyScriptTest, AnswersWriteToTheConsole) {
  TakeConsole();
  Eval("queries[0].onSuccess('{\"ignored\": true}')");
  EXPECT_EQ(TakeConsole(), std::vector<std::string>{"dom ready success!"});
  Eval("queries[0].onFailure(5, 'nope')");
  EXPECT_EQ(TakeConsole(),
            std::vector<std::string>{"dom ready failed! err_code= 5 , err_msg= nope"});
}

TEST(DomReadyExtension, IsRegisteredAsV8Test) {
  EXPECT_EQ(std::u16string(kDomReadyExtensionName), u"v8/test");
}

TEST(DomReadyScript, IsStartedFromAnHttpUrlNamedDomEventJs) {
  const std::u16string url = kDomReadyScriptUrl;
  EXPECT_TRUE(url.starts_with(u"http://"));
  EXPECT_TRUE(url.ends_with(u"/dom_event.js"));
  EXPECT_EQ(url.find(u'/', 7), url.size() - 13) << "the path is /dom_event.js and nothing more";
}

}  // namespace
