// What every new context receives: the query functions, the DOM-ready report, `cefNewSession`
// and the host's `external` functions.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "renderer_fixture.h"

namespace {

// Eval returns JSON text, so a string result arrives with its quotes, and the expected notice
// carries them too. The spelling is compared to the letter.
constexpr char kNotice[] =
    "\"This api is for IE, under chrome it's just reserved for testing client env and can't work "
    "like IE, for other usage, please referer to the new api doc\"";

using ContextSetupTest = RendererFixture;

TEST_F(ContextSetupTest, ContextBeforeTheSettingsGetsOnlyTheSessionFactory) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/",
                             "<script>window.external = {own: 1};</script>"));
  EXPECT_EQ(renderer_.TakeDebugOutput(), std::vector<std::string>{"OnContextCreated start\n"});
  // The code runs in sloppy mode, where assigning to a read-only property is ignored rather than
  // thrown, so the old function must still be there after `= 0`.
  EXPECT_EQ(Eval("cefNewSession = 0; typeof cefNewSession"), "\"function\"");
  EXPECT_EQ(Eval("Object.getOwnPropertyDescriptor(window, 'cefNewSession').writable"), "false");
  EXPECT_EQ(Eval("JSON.stringify(external)"), "\"{\\\"own\\\":1}\"");

  // The settings arrive while the first page is still open. Its `external` is the page's own
  // object, so the name reads as undefined until the next load builds a new context.
  ASSERT_TRUE(SendExternalNames({u"createObject"}));
  EXPECT_EQ(Eval("typeof external.createObject"), "\"undefined\"")
      << "settings reach only contexts created after them";
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/again", "<p>again</p>"));
  EXPECT_EQ(Eval("typeof external.createObject"), "\"function\"");
}

TEST_F(ContextSetupTest, ListedNamesBecomeReadOnlyFunctionsOnANewExternal) {
  // The five names cover two that differ only in letter case, an empty one that has to be skipped,
  // a plain one, and `cefNewSession`, which must lead to the real function.
  ASSERT_TRUE(
      SendExternalNames({u"createObject", u"CreateObject", u"", u"notify", u"cefNewSession"}));
  renderer_.TakeDebugOutput();
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/", "<p>external</p>"));

  EXPECT_EQ(renderer_.TakeDebugOutput(),
            (std::vector<std::string>{"OnContextCreated start\n",
                                      "OnContextCreated cefNewSession added end\n"}));
  // Five names give four keys, in the order of the list, since the empty name is left out.
  EXPECT_EQ(Eval("Object.keys(external).join()"),
            "\"createObject,CreateObject,notify,cefNewSession\"");
  EXPECT_EQ(Eval("external.createObject()"), kNotice);
  EXPECT_EQ(Eval("external.CreateObject = 1; external.createObject = 2; external.CreateObject()"),
            kNotice);
  EXPECT_EQ(Eval("typeof external.createObject"), "\"function\"");
  EXPECT_EQ(Eval("typeof external.notify()"), "\"undefined\"");
  EXPECT_EQ(Eval("typeof external.cefNewSession('via external').sessionId"), "\"number\"");
  EXPECT_EQ(Eval("window.external = 3; external"), "3") << "`external` itself stays writable";
}

TEST_F(ContextSetupTest, EmptyListGivesAnEmptyExternal) {
  // Stored with its empty list intact: a copy that dropped empty children would lose it.
  ASSERT_TRUE(SendExternalNames({}));
  renderer_.TakeDebugOutput();
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/", "<p>plain</p>"));
  EXPECT_EQ(renderer_.TakeDebugOutput(),
            (std::vector<std::string>{"OnContextCreated start\n",
                                      "OnContextCreated cefNewSession added end\n"}));
  EXPECT_EQ(Eval("typeof external + JSON.stringify(external)"), "\"object{}\"");
}

TEST_F(ContextSetupTest, EveryFrameReportsItsOwnDocumentWhenItsDomIsReady) {
  ASSERT_TRUE(SendExternalNames({u"notify"}));
  renderer_.TakeDebugOutput();
  // The child has to be served before the main page loads, because the iframe requests it during
  // that load.
  renderer_.AddResource("http://page.test/child.html",
                        "<html><head><title>child</title></head><body>inner</body></html>");
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/main.html",
                             "<html><body><p>outer</p>"
                             "<iframe src='http://page.test/child.html'></iframe></body></html>"));
  const std::vector<std::int64_t> subFrames = LoadedSubFrames();
  ASSERT_EQ(subFrames.size(), 1u);
  const std::vector<std::string> eachContext{"OnContextCreated start\n",
                                             "OnContextCreated cefNewSession added end\n"};
  // Two contexts write two lines each, and the expected order keeps each pair together: one
  // context's setup ends before the next one starts.
  std::vector<std::string> bothContexts = eachContext;
  bothContexts.insert(bothContexts.end(), eachContext.begin(), eachContext.end());
  EXPECT_EQ(renderer_.TakeDebugOutput(), bothContexts);

  // Looking frames up by URL keeps the checks free of the order in which the two reports arrive.
  // The main frame is addressed as 0.
  const std::map<std::string, std::int64_t> frames{{"http://page.test/main.html", 0},
                                                   {"http://page.test/child.html", subFrames[0]}};
  std::map<std::string, bool> reported;
  for (const headless::SentMessage& message : MessagesNamed("cefQueryMsg")) {
    const nlohmann::json request = nlohmann::json::parse(message.args->GetString(5).ToString());
    ASSERT_EQ(request.size(), 3u) << request;
    EXPECT_EQ(request.at("v"), "1.0");
    EXPECT_EQ(request.at("method"), "external._OnDOMContentLoaded");
    const std::string url = request.at("params").at(1);
    ASSERT_TRUE(frames.contains(url)) << url;
    const std::int64_t frame = frames.at(url);
    EXPECT_EQ(nlohmann::json(request.at("params").at(0)).dump(),
              nlohmann::json::parse(Eval("document.documentElement.outerHTML", frame)).dump());
    EXPECT_EQ(message.args->GetBool(2), frame == 0) << "main-frame flag";
    EXPECT_FALSE(message.args->GetBool(6)) << "not persistent";
    // `emplace` refuses a key it already holds, so a second report fails here, and the count after
    // the loop shows that neither frame was missed.
    EXPECT_TRUE(reported.emplace(url, true).second) << url << " reported twice";

    EXPECT_EQ(Eval("typeof external.notify + typeof cefNewSession + typeof cefQuery", frame),
              "\"functionfunctionfunction\"");
  }
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ContextSetupTest, DomReadyQueryCallbacksWriteToTheConsole) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/", "<p>ready</p>"));
  std::vector<headless::SentMessage> queries = MessagesNamed("cefQueryMsg");
  ASSERT_EQ(queries.size(), 1u);
  std::vector<std::string> console;
  for (const headless::ConsoleLine& line : renderer_.TakeConsole()) console.push_back(line.text);
  EXPECT_EQ(console, (std::vector<std::string>{"on dom ready", "on dom ready exit"}));

  // The answer repeats slots 3 and 4 of the query in slots 0 and 1, which is how it finds its
  // callback. Slot 2 tells success from failure; a failure then carries the code in 3 and the text
  // in 4.
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(u"cefQueryMsg");
  answer->GetArgumentList()->SetInt(0, queries[0].args->GetInt(3));
  answer->GetArgumentList()->SetInt(1, queries[0].args->GetInt(4));
  answer->GetArgumentList()->SetBool(2, false);
  answer->GetArgumentList()->SetInt(3, 5);
  answer->GetArgumentList()->SetString(4, u"nope");
  EXPECT_TRUE(Send(answer));
  renderer_.RunUntilIdle();
  const std::vector<headless::ConsoleLine> failed = renderer_.TakeConsole();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "dom ready failed! err_code= 5 , err_msg= nope");

  // The first query is not persistent and has had its answer, so the success path needs a new page
  // with a query of its own.
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/2", "<p>ready again</p>"));
  queries = MessagesNamed("cefQueryMsg");
  ASSERT_EQ(queries.size(), 1u);
  renderer_.TakeConsole();
  answer = CefProcessMessage::Create(u"cefQueryMsg");
  answer->GetArgumentList()->SetInt(0, queries[0].args->GetInt(3));
  answer->GetArgumentList()->SetInt(1, queries[0].args->GetInt(4));
  answer->GetArgumentList()->SetBool(2, true);
  // On success slot 3 holds the response text instead of an error code. The callback ignores it,
  // so the console line shows none of it.
  answer->GetArgumentList()->SetString(3, u"{\"ignored\": true}");
  EXPECT_TRUE(Send(answer));
  renderer_.RunUntilIdle();
  const std::vector<headless::ConsoleLine> succeeded = renderer_.TakeConsole();
  ASSERT_EQ(succeeded.size(), 1u);
  EXPECT_EQ(succeeded[0].text, "dom ready success!");
}

TEST_F(ContextSetupTest, ReleasingAContextDropsItsPendingQueries) {
  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/",
                             "<script>cefQuery({request: 'held', persistent: true});</script>"));
  // The inline script runs while the page is parsed, before the DOM is ready, so the page's own
  // query is sent first and is `queries[0]`.
  std::vector<headless::SentMessage> queries = MessagesNamed("cefQueryMsg");
  ASSERT_EQ(queries.size(), 2u) << "the page's query and the DOM-ready report";

  ASSERT_TRUE(renderer_.Load(kBrowser, "http://page.test/next", "<p>next</p>"));
  std::vector<headless::SentMessage> cancels = MessagesNamed("cefQueryCancelMsg");
  // Two queries are pending but one cancel is sent: it names the context, and request id 0 stands
  // for all of that context's queries.
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].args->GetInt(0), queries[0].args->GetInt(3));
  EXPECT_EQ(cancels[0].args->GetInt(1), 0);
}

}  // namespace
