// The real tessaly-child driven by the host: tessaly-host in both of its modes, and the
// driver that tests and benchmarks use directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser_process/renderer_driver.h"
#include "engine_under_test.h"
#include "temporary_directory.h"

namespace {

using Json = nlohmann::ordered_json;

// Fixture for runs of the whole host process. A test writes its script or page into directory_,
// starts the host through RunOnChild or RunCommands, and judges the run afterwards from its exit
// status and its list of events. Nothing is checked while the host runs.
class HostScenario : public renderer_e2e::EngineTest {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return directory_.Write(name, content).string();
  }

  // Runs tessaly-host on the engine's real renderer.
  test_support::HostRun RunOnChild(const std::vector<std::string>& args) {
    return renderer_e2e::RunHostOn(engine(), args);
  }

  // Runs `commands` as a scenario, one line each, on the engine's real renderer.
  test_support::HostRun RunCommands(const std::vector<Json>& commands) {
    // dump() without an indent writes no line breaks and escapes those inside strings, so a page
    // of any shape still takes one line of the script.
    std::string script;
    for (const Json& command : commands) script += command.dump() + "\n";
    return RunOnChild({"--script", Write("run.jsonl", script)});
  }

  test_support::TemporaryDirectory directory_;
};

// A console event without a "text" gives an empty string here, so it shows up as a mismatch in the
// caller's comparison and is not lost.
std::vector<std::string> ConsoleTexts(const std::vector<Json>& events) {
  std::vector<std::string> texts;
  for (const Json& event : test_support::EventsOfKind(events, "console"))
    texts.push_back(event.value("text", ""));
  return texts;
}

TEST_P(HostScenario, ARunOfCommandsAnswersThePagesQueriesByTheirRules) {
  // `const request` gives each callback its own binding, so an answer that comes after the loop
  // still logs the right name. JSON.stringify shows the type of the answer: the number 2.5 prints
  // as 2.5, a string prints in quotes.
  const std::string page =
      "<html><head></head><body><iframe src=\"http://e2e.test/inner.html\"></iframe><script>"
      "for (const request of ['ping', 'other', 'refuse'])"
      "  cefQuery({request: request,"
      "            onSuccess: function (r) { console.log(request, 'ok', JSON.stringify(r)); },"
      "            onFailure: function (c, m) { console.log(request, 'failed', c, m); }});"
      "</script></body></html>";
  // The rules and the inner page come before "load" because the page asks its queries and fetches
  // its iframe while it loads. The '*' rule stands first, yet the rules for "ping" and "refuse"
  // win over it, and of the two "ping" rules the second counts.
  const std::vector<Json> commands = {
      {{"do", "respond"}, {"request", "*"}, {"response", "\"anything\""}},
      {{"do", "respond"}, {"request", "ping"}, {"response", "1"}},
      {{"do", "respond"}, {"request", "ping"}, {"response", "2.5"}},
      {{"do", "respond"},
       {"request", "refuse"},
       {"success", false},
       {"code", -7},
       {"message", "denied"}},
      {{"do", "resource"}, {"url", "http://e2e.test/inner.html"}, {"html", "<p>inner</p>"}},
      {{"do", "load"}, {"url", "http://e2e.test/outer.html"}, {"html", page}},
      {{"do", "eval"}, {"code", "document.getElementsByTagName('iframe').length"}},
      {{"do", "quit"}},
  };
  const test_support::HostRun run = RunCommands(commands);
  EXPECT_EQ(run.status, 0);
  const std::vector<Json>& events = run.events;

  // The inner frame comes first because a document's load waits for the iframes in it.
  const std::vector<Json> loaded = test_support::EventsOfKind(events, "loaded");
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].value("url", ""), "http://e2e.test/inner.html");
  // The default is the opposite of the expected value, here and for the outer page, so an event
  // without "main" fails the check.
  EXPECT_FALSE(loaded[0].value("main", true));
  EXPECT_EQ(loaded[1].value("url", ""), "http://e2e.test/outer.html");
  EXPECT_TRUE(loaded[1].value("main", false));

  // Each answer by the request it answers, without the ids, which must be the query's own.
  std::map<int, Json> queryById;
  // In a query message, argument 3 is the context id, 4 the query id and 5 the request text. A
  // frame's DOM-ready report travels as such a query too, so the map holds more than the page's
  // three.
  for (const Json& message : test_support::EventsOfKind(events, "message")) {
    if (message.value("name", "") == "cefQueryMsg")
      queryById[message.at("args").at(4)] = message.at("args");
  }
  std::map<std::string, Json> answerByRequest;
  for (const Json& sent : test_support::EventsOfKind(events, "sent")) {
    const Json& args = sent.at("args");
    // This has to come before the lookup below: operator[] would add a null entry for an unknown
    // id, and at() on that entry would throw.
    ASSERT_TRUE(queryById.count(args.at(1))) << sent.dump();
    const Json& query = queryById[args.at(1)];
    EXPECT_EQ(args.at(0), query.at(3)) << "the context id of the query";
    // The first two arguments are the context id and the query id. For "ping" that leaves [true,
    // "2.5"], for "refuse" [false, -7, "denied"].
    answerByRequest[query.at(5)] = Json(args.begin() + 2, args.end());
  }
  // Answers are keyed by request text, so two queries with the same text would share an entry and
  // fail this check even when both were answered. It must stay ahead of the lookups below, which
  // add an entry for a missing request.
  EXPECT_EQ(answerByRequest.size(), queryById.size()) << "every query had a rule, '*' at least";
  // A request without an answer yields null here, which differs from the array and fails the check
  // without an exception.
  EXPECT_EQ(answerByRequest["ping"], Json::array({true, "2.5"}))
      << "the later rule replaced the first";
  EXPECT_EQ(answerByRequest["other"], Json::array({true, "\"anything\""}));
  EXPECT_EQ(answerByRequest["refuse"], Json::array({false, -7, "denied"}));

  std::vector<std::string> texts = ConsoleTexts(events);
  // The DOM-ready script's own lines.
  std::erase_if(texts, [](const std::string& text) {
    return text.find("dom ready") != std::string::npos;
  });
  // This comparison keeps the order, so the answers must reach the page in the order it asked. The
  // text 2.5 arrives as a number and the quoted text as a plain string, while a refusal hands its
  // code and message to onFailure.
  EXPECT_EQ(texts, (std::vector<std::string>{"ping ok 2.5", "other ok \"anything\"",
                                             "refuse failed -7 denied"}));

  const std::vector<Json> evals = test_support::EventsOfKind(events, "eval");
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_EQ(evals[0].at("result"), 1);
  // Comparing the dumped text also pins the order of the keys, which ordered_json keeps.
  EXPECT_EQ(test_support::EventsOfKind(events, "exit").back().dump(),
            R"({"event":"exit","code":0})");
  EXPECT_TRUE(test_support::EventsOfKind(events, "error").empty());
}

TEST_P(HostScenario, HttpsPagesAndFramesLoadUnderTheirOwnUrlsAndQueryTheHost) {
  // `name` is pasted into single-quoted script strings, so it must hold no quote or backslash.
  // Logging location.href along with the answer shows which document's callback ran. `rest` goes
  // ahead of the script, so the iframe is already in the document when the query is made.
  const auto askingPage = [](const std::string& name, const std::string& rest) {
    return "<html><head></head><body>" + rest + "<script>cefQuery({request: '" + name +
           "',"
           " onSuccess: function (r) { console.log('" +
           name +
           "', location.href, r); },"
           " onFailure: function (c, m) { console.log('" +
           name +
           "', 'failed', c, m); }});"
           "</script></body></html>";
  };
  // The resource has the same URL as the iframe's src, query string included. The responses here
  // are not JSON, and the page gets them as the text they are.
  const std::vector<Json> commands = {
      {{"do", "respond"}, {"request", "main"}, {"response", "answer to main"}},
      {{"do", "respond"}, {"request", "frame"}, {"response", "answer to frame"}},
      {{"do", "resource"},
       {"url", "https://frames.example/inner.html?from=app"},
       {"html", askingPage("frame", "")}},
      {{"do", "load"},
       {"url", "https://app.example/"},
       {"html",
        askingPage("main",
                   "<iframe src=\"https://frames.example/inner.html?from=app\"></iframe>")}},
      {{"do", "eval"}, {"code", "document.getElementsByTagName('iframe').length"}},
      {{"do", "quit"}},
  };
  const test_support::HostRun run = RunCommands(commands);
  EXPECT_EQ(run.status, 0);
  const std::vector<Json>& events = run.events;
  EXPECT_TRUE(test_support::EventsOfKind(events, "error").empty());

  std::vector<std::string> loaded;
  for (const Json& event : test_support::EventsOfKind(events, "loaded"))
    loaded.push_back(event.value("url", ""));
  // Sorted, so the check doesn't depend on which of the two frames finishes first.
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"https://app.example/",
                                              "https://frames.example/inner.html?from=app"}));
  std::vector<std::string> texts = ConsoleTexts(events);
  std::erase_if(texts, [](const std::string& text) {
    return text.find("dom ready") != std::string::npos;
  });
  // The answers to two frames may be logged in either order; sorted, the "frame" line comes before
  // the "main" line.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "frame https://frames.example/inner.html?from=app answer to frame",
                       "main https://app.example/ answer to main"}));
}

// Here the host gets a page file and options instead of a script. The request text is built from
// what the page finds: Save is a function and Load is undefined, which gives "external: function
// undefined". The rule matches that text alone, so "answered yes" also proves that only the name
// passed with --external was defined.
TEST_P(HostScenario, APageGetsTheExternalNamesAndItsQueriesAnswered) {
  const std::string page =
      Write("external page.html",
            "<script>cefQuery({request: 'external: ' + typeof window.external.Save + ' ' +"
            " typeof window.external.Load,"
            " onSuccess: function (r) { console.log('answered', r); }});</script>");
  const test_support::HostRun run =
      RunOnChild({page, "--external", "Save", "--respond", "external: function undefined=yes"});
  EXPECT_EQ(run.status, 0);
  const std::vector<Json>& events = run.events;
  ASSERT_FALSE(test_support::EventsOfKind(events, "sent").empty());
  // The names must be the first thing sent, ahead of the answer to the query. The check above
  // keeps the index valid.
  EXPECT_EQ(
      test_support::EventsOfKind(events, "sent")[0].dump(),
      R"({"event":"sent","browser":1,"name":"initalize_info","args":[{"external":["Save"]}]})");
  const std::vector<std::string> texts = ConsoleTexts(events);
  // A search, not a comparison of the whole list, because the DOM-ready script logs lines of its
  // own.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "answered yes"), texts.end());
  const std::vector<Json> loaded = test_support::EventsOfKind(events, "loaded");
  ASSERT_EQ(loaded.size(), 1u);
  // The space in the file name becomes %20 in the URL. The directory is put in unencoded, so its
  // path must hold no character that a URL would escape.
  EXPECT_EQ(loaded[0].value("url", ""),
            "file://" + (directory_.path() / "external%20page.html").string());
}

// Fixture that runs the driver inside the test process, so a test can act between events: it calls
// the driver, then looks at what has gathered in events_.
class HostDriver : public renderer_e2e::EngineTest {
 protected:
  void SetUp() override {
    renderer_e2e::EngineTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check a renderer
    // would be started for a skipped test.
    if (IsSkipped()) return;
    if (engine() == renderer_e2e::Engine::kWebKit) {
      staged_ = std::make_unique<renderer_e2e::StagedRenderer>(engine());
    }
    const browser_process::DriverOptions options =
        renderer_e2e::DriverOptionsFor(engine(), staged_ ? staged_->path() : std::string());
    std::string error;
    driver_ = browser_process::RendererDriver::Start(
        options, [this](const browser_process::Event& event) { events_.push_back(event); }, &error);
    // A fatal failure in SetUp keeps the test body from running, so the tests use driver_ without
    // checking it.
    ASSERT_TRUE(driver_) << error;
  }

  // An empty `name` counts the events of the kind whatever their name, as for errors, which are
  // counted by kind alone.
  int Count(browser_process::EventKind kind, const std::string& name = "") const {
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(), [&](const browser_process::Event& e) {
          return e.kind == kind && (name.empty() || e.name.ToString() == name);
        }));
  }

  // Set for WebKit only. It is declared before driver_ and so is destroyed after it.
  std::unique_ptr<renderer_e2e::StagedRenderer> staged_;
  std::unique_ptr<browser_process::RendererDriver> driver_;
  std::vector<browser_process::Event> events_;
};

TEST_P(HostDriver, EvalReachesASubFrameByTheIdItsLoadReported) {
  // Registered before the load, which asks for it. The other iframe's URL is left without a
  // resource on purpose: it must cost one error event while the page still counts as loaded.
  ASSERT_TRUE(driver_->AddResource("http://e2e.test/sub.html", "<p id=x>in the sub-frame</p>"));
  ASSERT_EQ(driver_->Load(1, "http://e2e.test/top.html",
                          "<p id=x>on top</p><iframe src=\"http://e2e.test/sub.html\"></iframe>"
                          "<iframe src=\"http://e2e.test/missing.html\"></iframe>"),
            browser_process::LoadOutcome::kLoaded);
  std::string subFrame;
  for (const browser_process::Event& event : events_) {
    if (event.kind == browser_process::EventKind::kLoaded &&
        event.url == "http://e2e.test/sub.html") {
      subFrame = event.frame;
    }
  }
  ASSERT_FALSE(subFrame.empty());
  // Both documents have an element with id x, so the text alone tells which frame ran the script.
  // Results come back as JSON, hence the quotes inside the expected strings.
  const std::optional<browser_process::EvalOutcome> inSub =
      driver_->Eval(1, subFrame, "document.getElementById('x').textContent");
  ASSERT_TRUE(inSub);
  EXPECT_EQ(inSub->text, "\"in the sub-frame\"");
  const std::optional<browser_process::EvalOutcome> onTop =
      driver_->Eval(1, "main", "document.getElementById('x').textContent");
  ASSERT_TRUE(onTop);
  EXPECT_EQ(onTop->text, "\"on top\"");
  EXPECT_EQ(Count(browser_process::EventKind::kError), 1) << "the missing resource";

  const browser_process::ChildExit exit = driver_->Quit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_FALSE(exit.beforeQuit);
  EXPECT_FALSE(exit.killed);
}

TEST_P(HostDriver, AGarbageCollectionReleasesTheSessionsThePageDropped) {
  ASSERT_EQ(driver_->Load(1, "http://e2e.test/", "<p>sessions</p>"),
            browser_process::LoadOutcome::kLoaded);
  // The script ends in 0 so that its value is a number and not the session just made. One session
  // stays reachable through window.kept, the other has no reference left.
  ASSERT_TRUE(
      driver_->Eval(1, "main", "window.kept = cefNewSession('kept'); cefNewSession('dropped'); 0"));
  // No release may come before the collection, or the count of one below would not show that
  // CollectGarbage caused it.
  EXPECT_EQ(Count(browser_process::EventKind::kMessage, "sessionReleased"), 0);
  ASSERT_TRUE(driver_->CollectGarbage());
  ASSERT_EQ(Count(browser_process::EventKind::kMessage, "sessionReleased"), 1);
  for (const browser_process::Event& event : events_) {
    if (event.name.ToString() == "sessionReleased") {
      // Argument 1 is the name the session was made with; the kept one must not turn up here.
      EXPECT_EQ(event.args->GetString(1).ToString(), "dropped");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, HostScenario, ::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                         renderer_e2e::EngineTestName);
INSTANTIATE_TEST_SUITE_P(, HostDriver, ::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                         renderer_e2e::EngineTestName);

}  // namespace
