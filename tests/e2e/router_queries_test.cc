// Queries from page script in the real renderer, answered by tessaly-host running a scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine_under_test.h"
#include "temporary_directory.h"

namespace {

using Json = nlohmann::ordered_json;

// The outcome of one host run: its exit status, -1 until one is filled in, and its events in the
// order the host printed them. That order matters to tests that compare positions.
struct ScenarioRun {
  int status = -1;
  std::vector<Json> events;

  // An event without one of the two members counts as having an empty string there, so kinds that
  // carry no name are passed over without an exception.
  std::vector<Json> Named(const std::string& event, const std::string& name) const {
    std::vector<Json> found;
    for (const Json& e : events) {
      if (e.value("event", "") == event && e.value("name", "") == name) found.push_back(e);
    }
    return found;
  }
  // The page's console lines that hold JSON arrays, as the test pages write them.
  std::vector<Json> ConsoleJson() const {
    std::vector<Json> lines;
    for (const Json& e : events) {
      if (e.value("event", "") != "console") continue;
      // Parsing with exceptions turned off gives a discarded value for text that is not JSON. That
      // value is no array, so ordinary console output drops out here.
      Json line = Json::parse(e.value("text", ""), nullptr, false);
      if (line.is_array()) lines.push_back(line);
    }
    return lines;
  }
};

// Runs `tessaly-host --script` on these commands and collects the events it prints.
ScenarioRun RunScenario(renderer_e2e::Engine engine, const std::vector<Json>& commands) {
  std::string scenario;
  // One command per line. dump() without an indent writes line breaks inside strings as escapes,
  // so even a command holding a whole HTML page stays on its line.
  for (const Json& command : commands) scenario += command.dump() + "\n";
  // Lives until the function returns, so the scenario file's directory outlasts the host run that
  // reads it.
  const test_support::TemporaryDirectory directory;
  const test_support::HostRun host =
      renderer_e2e::RunHostOn(engine,
                              {"--script", directory.Write("scenario.jsonl", scenario).string()});
  ScenarioRun run;
  run.status = host.status;
  for (const Json& event : host.events) {
    // A line that did not parse fails the test but is left out of the run, so the lookups in
    // ScenarioRun meet parsed values only.
    EXPECT_FALSE(event.is_discarded()) << host.output;
    if (!event.is_discarded()) run.events.push_back(event);
  }
  return run;
}

// Each callback logs one JSON array: the outcome, the request, then either the type and value or
// the code and message. Logging typeof shows whether an answer reached the script as a number or
// as a string. The order of the four calls fixes the query ids checked below.
const char kReportingPage[] = R"(<script>
function ask(request, persistent) {
  return cefQuery({request: request, persistent: persistent,
    onSuccess: function(v) { console.log(JSON.stringify(['success', request, typeof v, v])); },
    onFailure: function(code, message) {
      console.log(JSON.stringify(['failure', request, code, message]));
    }});
}
ask('big', false);
ask('object', false);
ask('refused', false);
ask('text', true);
</script>)";

class RouterEndToEnd : public renderer_e2e::EngineTest {
 protected:
  ScenarioRun Run(const std::vector<Json>& commands) { return RunScenario(engine(), commands); }
};

TEST_P(RouterEndToEnd, PageQueriesReachTheHostAndItsAnswersReachThePage) {
  // The answers are set up before the load, since the page asks as soon as its script runs.
  const ScenarioRun run = Run({
      {{"do", "respond"}, {"request", "big"}, {"response", "4294967296"}},
      {{"do", "respond"}, {"request", "object"}, {"response", " {\"a\": [1, 2]} "}},
      {{"do", "respond"},
       {"request", "refused"},
       {"success", false},
       {"code", -5},
       {"message", "no such thing"}},
      {{"do", "respond"}, {"request", "text"}, {"response", "\"line\\nbreak\""}},
      {{"do", "load"}, {"url", "http://e2e.test/queries.html"}, {"html", kReportingPage}},
      {{"do", "idle"}},
  });
  EXPECT_EQ(run.status, 0);

  std::string mainFrame;
  for (const Json& e : run.events) {
    // Frame ids are printed as strings, which keeps all 64 bits intact for the stoull below.
    if (e.value("event", "") == "loaded" && e.value("main", false)) mainFrame = e["frame"];
  }
  ASSERT_FALSE(mainFrame.empty());
  const std::uint64_t frame = std::stoull(mainFrame);

  std::vector<Json> pageQueries;
  for (const Json& query : run.Named("message", "cefQueryMsg")) {
    const Json& args = query["args"];
    ASSERT_EQ(args.size(), 7u) << args;
    if (args[5].get<std::string>().starts_with("{")) continue;  // the DOM-ready report
    pageQueries.push_back(args);
  }
  ASSERT_EQ(pageQueries.size(), 4u);
  const char* requests[] = {"big", "object", "refused", "text"};
  for (std::size_t i = 0; i < pageQueries.size(); ++i) {
    const Json& args = pageQueries[i];
    SCOPED_TRACE(requests[i]);
    // The message carries the 64-bit frame id as two signed 32-bit halves, low half first. For
    // example, 0x180000000 gives -2147483648 here and 1 in the next argument.
    EXPECT_EQ(args[0], static_cast<std::int32_t>(static_cast<std::uint32_t>(frame)));
    EXPECT_EQ(args[1], static_cast<std::int32_t>(static_cast<std::uint32_t>(frame >> 32)));
    EXPECT_EQ(args[2], true);
    // The context id has no fixed value, so the queries are only required to share the first
    // one's.
    EXPECT_EQ(args[3], pageQueries[0][3]);
    // Query ids count from 1 in the order of asking, so 'text' at index 3 has id 4.
    EXPECT_EQ(args[4], static_cast<int>(i) + 1);
    EXPECT_EQ(args[5], requests[i]);
    // Only 'text', the last of the four, was asked as persistent.
    EXPECT_EQ(args[6], i == 3);
  }

  const std::vector<Json> seen = run.ConsoleJson();
  // A JSON number or string arrives as that type: 4294967296 is 2^32, which a 32-bit integer could
  // not hold, and the quoted text loses its quotes and gains a real line break. The object's text
  // stays a string, outer spaces included.
  const std::vector<Json> expected = {
      Json::parse(R"(["success", "big", "number", 4294967296])"),
      Json::parse(R"(["success", "object", "string", " {\"a\": [1, 2]} "])"),
      Json::parse(R"(["failure", "refused", -5, "no such thing"])"),
      Json::parse(R"(["success", "text", "string", "line\nbreak"])"),
  };
  for (const Json& line : expected) {
    // Exactly one match, so a callback that fires twice fails as well as one that never fires. The
    // order of the answers is left open.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), line), 1) << line;
  }
}

TEST_P(RouterEndToEnd, ContextsThatGoAwayDropTheirQueriesWithOneCancelEach) {
  // The timer puts the navigation off until the script has finished, so both queries are already
  // waiting when the frame leaves. No respond command is given, so nothing in the scenario answers
  // them.
  const char inner[] = R"(<script>
cefQuery({request: 'inner wait'});
cefQuery({request: 'inner watch', persistent: true});
setTimeout(function() { location.href = 'http://e2e.test/gone.html'; }, 0);
</script>)";
  // The idle between the loads gives the inner frame time to move to gone.html before the outer
  // page is replaced. The quit at the end is what makes the reloaded page's context go away, and
  // it needs its cancel too.
  const ScenarioRun run = Run({
      {{"do", "resource"}, {"url", "http://e2e.test/inner.html"}, {"html", inner}},
      {{"do", "resource"}, {"url", "http://e2e.test/gone.html"}, {"html", "<p>gone</p>"}},
      {{"do", "load"},
       {"url", "http://e2e.test/outer.html"},
       {"html",
        "<script>cefQuery({request: 'outer wait'});</script>"
        "<iframe src=\"http://e2e.test/inner.html\"></iframe>"}},
      {{"do", "idle"}},
      {{"do", "load"}, {"url", "http://e2e.test/reloaded.html"}, {"html", "<p>again</p>"}},
      {{"do", "idle"}},
      {{"do", "quit"}},
  });
  EXPECT_EQ(run.status, 0);

  // Every context sent its DOM-ready report, which stays unanswered, so each one that went
  // away had queries pending: one cancel for the whole context, never one per query.
  std::map<int, int> cancelsByContext;
  std::set<int> contexts;
  // Zero stands for not found, which the assertion after the loop turns into a failure.
  int innerContext = 0;
  for (const Json& query : run.Named("message", "cefQueryMsg")) {
    contexts.insert(query["args"][3].get<int>());
    if (query["args"][5] == "inner wait") innerContext = query["args"][3];
  }
  ASSERT_NE(innerContext, 0);
  for (const Json& cancel : run.Named("message", "cefQueryCancelMsg")) {
    ASSERT_EQ(cancel["args"].size(), 2u);
    // Query ids start at 1, so a zero here names no single query but the context as a whole.
    EXPECT_EQ(cancel["args"][1], 0) << cancel;
    ++cancelsByContext[cancel["args"][0].get<int>()];
  }
  EXPECT_EQ(contexts.size(), 4u) << "outer, inner, gone, reloaded";
  // Indexing adds a zero entry for a context that had no cancel, so a missing one fails here as 0
  // against 1.
  for (int context : contexts) EXPECT_EQ(cancelsByContext[context], 1) << "context " << context;
  // The loop above has put every known context into the map. A larger map therefore means a cancel
  // for a context that sent no query.
  EXPECT_EQ(cancelsByContext.size(), contexts.size());

  // The sub-frame's queries went when it navigated, before the page itself was replaced.
  const auto position = [&](auto matches) {
    return std::find_if(run.events.begin(), run.events.end(), matches) - run.events.begin();
  };
  const auto innerCancel = position([&](const Json& e) {
    // The name is tested first because args may be read only where it exists: indexing a const
    // JSON object with an absent key is undefined.
    return e.value("name", "") == "cefQueryCancelMsg" && e["args"][0] == innerContext;
  });
  const auto reloaded = position([](const Json& e) {
    return e.value("event", "") == "loaded" &&
           e.value("url", "") == "http://e2e.test/reloaded.html";
  });
  EXPECT_LT(innerCancel, reloaded);
}

INSTANTIATE_TEST_SUITE_P(, RouterEndToEnd, ::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                         renderer_e2e::EngineTestName);

}  // namespace
