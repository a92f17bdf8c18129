// tessaly-host as a page's test runner, on each engine's real renderer: one scenario, written
// once, answering queries by their request, matching what differs between engines by type,
// and failing the steps that should fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_under_test.h"
#include "host_process.h"
#include "temporary_directory.h"

namespace {

using Json = nlohmann::ordered_json;

// Each test gets its own directory and is skipped by the base class's SetUp when the engine cannot
// run. The page and the scenario are written side by side, which lets a scenario name "page.html"
// without a path.
class HostRunner : public renderer_e2e::EngineTest {
 protected:
  // Runs the scenario `lines` with `page.html` beside it.
  test_support::HostRun RunScenario(const std::string& page, const std::string& lines,
                                    std::vector<std::string> args = {}) {
    directory_.Write("page.html", page);
    // The file names are fixed, so a second call in the same test puts its page and scenario in
    // the place of the first ones.
    args.insert(args.begin(), {"--script", directory_.Write("page.scenario", lines).string()});
    return renderer_e2e::RunHostOn(engine(), args);
  }

  test_support::TemporaryDirectory directory_;
};

// Keeps the console texts that a page marked with "page: " and cuts off those six characters, so
// "page: feed 1" becomes "feed 1". Console output without the mark is dropped, which lets a test
// compare the whole list in order.
std::vector<std::string> PageLines(const std::vector<Json>& events) {
  std::vector<std::string> texts;
  for (const Json& event : test_support::EventsOfKind(events, "console")) {
    const std::string text = event.value("text", "");
    if (text.starts_with("page: ")) texts.push_back(text.substr(6));
  }
  return texts;
}

TEST_P(HostRunner, QueriesAreAnsweredByTheirRequestAndAPersistentOneStaysOpen) {
  // The page opens three queries: one persistent feed and two that are answered once. The failure
  // text joins the code and the message without a space, so code 5 with "full" reads "5full".
  const std::string page =
      "<script>"
      "var feed = cefQuery({request: 'feed', persistent: true,"
      "  onSuccess: function (r) { console.log('page: feed ' + r); }});"
      "for (const n of [1, 2]) cefQuery({request: 'save:' + n,"
      "  onSuccess: function (r) { console.log('page: saved ' + n + ' ' + r); },"
      "  onFailure: function (c, m) { console.log('page: save ' + n + ' failed ' + c + m); }});"
      "</script>";
  const test_support::HostRun run = RunScenario(page, R"S({"do":"load","file":"page.html"}
{"do":"answer","request":"feed","response":"1"}
{"do":"expect","match":{"event":"console","text":"page: feed 1"}}
{"do":"answer","request":"feed","response":"2"}
{"do":"expect","match":{"event":"console","text":"page: feed 2"}}
{"do":"answer","request":{"$regex":"^save:"},"success":false,"code":5,"message":"full"}
{"do":"expect","match":{"event":"console","text":"page: save 2 failed 5full"}}
{"do":"eval","code":"cefQueryCancel(feed)"}
{"do":"answer","request":"feed","response":"3","timeout":500}
{"do":"expect","match":{"event":"console","text":"page: feed 3"}}
)S");
  EXPECT_EQ(run.status, 1);
  // The list is compared whole, so it also shows that the third feed answer never reached the
  // page.
  EXPECT_EQ(PageLines(run.events),
            (std::vector<std::string>{"feed 1", "feed 2", "save 1 failed 5full",
                                      "save 2 failed 5full"}));
  const std::vector<Json> failed = test_support::EventsOfKind(run.events, "failed");
  ASSERT_EQ(failed.size(), 1u) << "the run stops at the line that failed";
  EXPECT_EQ(failed[0].value("line", 0), 9);
  EXPECT_TRUE(failed[0].value("file", "").ends_with("page.scenario"));
  // The DOM-ready report is left unanswered, so it is still open, and named.
  EXPECT_TRUE(failed[0].value("why", "").starts_with(
      "no open query has a request like \"feed\" within 500 ms; open: \"{\\\"v\\\":"))
      << failed[0].dump();
  // A scenario line that fails is reported as a "failed" event and not as an "error" one.
  EXPECT_TRUE(test_support::EventsOfKind(run.events, "error").empty()) << run.output;
}

TEST_P(HostRunner, WildcardsMatchWhatTheEnginesNumberDifferently) {
  // The first expectation spells out what must be equal, such as the literal true, and gives just
  // the type of the arguments whose values may differ by engine. The second must find nothing: the
  // frame may be anything, but no loaded event may have a string as its "main".
  const test_support::HostRun run = RunScenario("<p>ready</p>", R"({"do":"load","file":"page.html"}
{"do":"expect","match":{"event":"message","name":"cefQueryMsg","args":[{"$type":"number"},{"$type":"number"},true,{"$type":"number"},{"$type":"number"},{"$regex":"\"method\":\"external\\._OnDOMContentLoaded\""},{"$type":"boolean"}]}}
{"do":"expect","match":{"event":"loaded","frame":{"$any":true},"main":{"$type":"string"}},"absent":true}
)");
  EXPECT_EQ(run.status, 0) << run.output;
  const std::vector<Json> passed = test_support::EventsOfKind(run.events, "passed");
  // An expectation with "absent" counts as passed too, when nothing matched it.
  EXPECT_EQ(passed.size(), 2u) << run.output;
}

TEST_P(HostRunner, AFrameIsNamedByItsUrlAndEveryEventNamesItTheSameWay) {
  directory_.Write("frame.html", "<p>inner</p><script>console.log('page: in frame')</script>");
  const test_support::HostRun run =
      RunScenario("<iframe src='frame.html'></iframe><script>console.log('page: in main')</script>",
                  R"S({"do":"load","file":"page.html"}
{"do":"eval","frame":{"url":{"$regex":"/frame\\.html$"}},"code":"document.getElementsByTagName('p')[0].textContent"}
{"do":"eval","code":"location.href.endsWith('/page.html')"}
{"do":"eval","frame":{"url":{"$regex":"\\.html$"}},"code":"1"}
{"do":"eval","code":"2"}
)S");
  EXPECT_EQ(run.status, 1) << run.errors;
  std::map<std::string, std::string> frameOfUrlEnd;
  for (const Json& loaded : test_support::EventsOfKind(run.events, "loaded")) {
    const std::string url = loaded.value("url", "");
    frameOfUrlEnd[url.substr(url.rfind('/') + 1)] = loaded.value("frame", "");
  }
  // Must hold before the lookups below. For a document that never loaded, operator[] would add an
  // empty name, and an event without a frame would then compare equal to it.
  ASSERT_EQ(frameOfUrlEnd.size(), 2u) << run.output;
  const std::vector<Json> evals = test_support::EventsOfKind(run.events, "eval");
  ASSERT_EQ(evals.size(), 2u) << "the run stops at the line whose frame is not one: " << run.output;
  // Results keep their JSON type: this one is a string and the next a boolean, not the text
  // "true". The null default makes an absent result fail the comparison.
  EXPECT_EQ(evals[0].value("result", Json()), "inner");
  EXPECT_EQ(evals[0].value("frame", ""), frameOfUrlEnd["frame.html"]);
  EXPECT_EQ(evals[1].value("result", Json()), true);
  EXPECT_EQ(evals[1].value("frame", ""), frameOfUrlEnd["page.html"]);
  for (const Json& console : test_support::EventsOfKind(run.events, "console")) {
    const std::string text = console.value("text", "");
    if (text == "page: in main") {
      EXPECT_EQ(console.value("frame", ""), frameOfUrlEnd["page.html"]);
    }
    if (text == "page: in frame") {
      EXPECT_EQ(console.value("frame", ""), frameOfUrlEnd["frame.html"]);
    }
  }
  const std::vector<Json> failed = test_support::EventsOfKind(run.events, "failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].value("line", 0), 4);
  EXPECT_TRUE(failed[0].value("why", "").starts_with(
      R"(2 frames of browser 1 have a URL like {"$regex":"\\.html$"}: "file://)"))
      << failed[0].dump();
}

TEST_P(HostRunner, ConfigGivesTheRendererItsUrlFilterAndLog) {
  // The configuration lives in a folder of its own, away from the page, so that the place of the
  // log shows which of the two folders it follows.
  const std::filesystem::path config = directory_.path() / "conf" / "config.ini";
  std::filesystem::create_directories(config.parent_path());
  directory_.Write("conf/config.ini",
                   "[Log]\nLevel=0\n[UrlFilter]\nBeforeNavigation=http://blocked.test/\n");
  // The page tries to go to an address that the filter lists, and the renderer must announce it
  // with OnBeforeNavigation. The 1000 ms limit keeps the second run below short, since it waits
  // for a message that does not come.
  const std::string scenario = R"S({"do":"load","file":"page.html"}
{"do":"eval","code":"location.href = 'http://blocked.test/file.zip'; 1"}
{"do":"expect","match":{"event":"message","name":"OnBeforeNavigation","args":["http://blocked.test/file.zip"]},"timeout":1000}
)S";
  const test_support::HostRun filtered =
      RunScenario("<p>page</p>", scenario, {"--config", config.string()});
  EXPECT_EQ(filtered.status, 0) << filtered.output << filtered.errors;
  const std::filesystem::path log = config.parent_path() / "log" / "tessaly" / "tessaly.log";
  ASSERT_TRUE(std::filesystem::exists(log)) << "the log is kept in the config's folder";
  EXPECT_GT(std::filesystem::file_size(log), 0u);

  // The control run: the page and the scenario are the same and just --config is left out, so the
  // message in the first run can be put down to the filter.
  const test_support::HostRun unfiltered = RunScenario("<p>page</p>", scenario);
  EXPECT_EQ(unfiltered.status, 1) << "without a config.ini the renderer filters nothing";
  EXPECT_EQ(test_support::EventsOfKind(unfiltered.events, "failed").size(), 1u)
      << unfiltered.output;
}

TEST_P(HostRunner, AnEvalFailsTheRunWhenItThrowsOrWhenItMustAndDoesNot) {
  const struct {
    const char* scenario;
    const char* why;  // of the failure on line 3
  } cases[] = {
      {R"S({"do":"load","file":"page.html"}
{"do":"eval","code":"JSON.parse('{')","throws":true}
{"do":"eval","code":"missingName.x"}
{"do":"eval","code":"1"}
)S",
       "the code threw ReferenceError"},
      {R"S({"do":"load","file":"page.html"}
{"do":"eval","code":"1"}
{"do":"eval","code":"2","throws":true}
{"do":"eval","code":"3"}
)S",
       "the code did not throw, and the line says it must"},
  };
  for (const auto& c : cases) {
    const test_support::HostRun run = RunScenario("<p>page</p>", c.scenario);
    EXPECT_EQ(run.status, 1) << c.scenario;
    const std::vector<Json> failed = test_support::EventsOfKind(run.events, "failed");
    ASSERT_EQ(failed.size(), 1u) << run.output;
    EXPECT_EQ(failed[0].value("line", 0), 3);
    // Only the beginning is compared, so what follows the name of the error is free to differ
    // between engines.
    EXPECT_TRUE(failed[0].value("why", "").starts_with(c.why)) << failed[0].dump();
    EXPECT_EQ(test_support::EventsOfKind(run.events, "eval").size(), 2u)
        << "nothing after the line that failed ran";
  }
}

TEST_P(HostRunner, APageErrorThatAnExpectationMatchedFailsNoRun) {
  // Two separate scripts, because a throw ends just the script it happens in. The page therefore
  // gives two errors, one with "boom" and one about the undefined name "missing".
  directory_.Write("second.html",
                   "<script>throw new Error('boom')</script><script>missing.call()</script>");
  const std::string start = R"S({"do":"load","file":"page.html"}
{"do":"load","file":"second.html","url":"http://e2e.test/second.html"}
{"do":"expect","match":{"event":"page-error","message":{"$regex":"boom"}}}
)S";
  const struct {
    std::string scenario;
    int status;
    std::string error;
  } cases[] = {
      {start + R"({"do":"expect","match":{"event":"page-error","message":{"$regex":"missing"}}})",
       0, ""},
      {start, 1,
       "1 page error(s) that no expectation matched, and --fail-on-page-error makes them fail "
       "the run"},
  };
  for (const auto& c : cases) {
    const test_support::HostRun run =
        RunScenario("<p>first</p>", c.scenario, {"--fail-on-page-error"});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(test_support::EventsOfKind(run.events, "page-error").size(), 2u) << run.output;
    const std::vector<Json> errors = test_support::EventsOfKind(run.events, "error");
    // An empty expected text stands for a run without any error event. Otherwise the last one is
    // compared.
    EXPECT_EQ(errors.empty() ? "" : errors.back().value("message", ""), c.error);
  }
}

TEST_P(HostRunner, AJunitReportHasACasePerExpectationAndThePageErrorsThatFailTheRun) {
  const std::string report = (directory_.path() / "report.xml").string();
  const test_support::HostRun run = RunScenario("<script>console.log('page: hello')</script>",
                                                R"S({"do":"load","file":"page.html"}
{"do":"expect","match":{"event":"console","text":"page: hello"}}
{"do":"load","html":"<script>throw new Error('late')</script>","url":"http://e2e.test/second.html"}
{"do":"expect","match":{"event":"console","text":"never"},"timeout":300}
{"do":"expect","match":{"event":"loaded"}}
)S",
                                                {"--fail-on-page-error", "--junit", report});
  EXPECT_EQ(run.status, 1);
  std::string xml;
  {
    // A report that was not written leaves `xml` empty, so the checks below fail and print it.
    std::ifstream file(report);
    xml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const std::string scenario = (directory_.path() / "page.scenario").string();
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" +
                              scenario +
                              "\" tests=\"4\" failures=\"2\" errors=\"0\" skipped=\"1\""))
      << xml;
  // The first part stops right after the opening quote of the time, because the duration changes
  // from run to run.
  for (const std::string& part : std::vector<std::string>{
           "<testcase name=\"" + scenario + ":2\" classname=\"" + scenario + "\" time=\"",
           "<testcase name=\"" + scenario + ":4\"",
           std::string("<failure message=\"none came within 300 ms\">"),
           "<testcase name=\"" + scenario + ":5\"",
           std::string("<skipped message=\"the run stopped before this line\"/>"),
           std::string("<failure message=\"a page error that no expectation matched: "),
       }) {
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
  }
  EXPECT_NE(xml.find("late"), std::string::npos) << xml;
}

TEST_P(HostRunner, AMailLinkIsAnEventUnlessARealOpenerIsNamed) {
  const std::filesystem::path opened = directory_.path() / "opened.txt";
  const std::filesystem::path opener =
      directory_.Write("opener", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  // The file has to be executable to be started as a program.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string scenario = R"S({"do":"load","file":"page.html"}
{"do":"eval","code":"location.href = 'mailto:orders@example.com?subject=a%20b'; 1"}
{"do":"expect","match":{"event":"shell-open","url":"mailto:orders@example.com?subject=a%20b"},"timeout":3000}
)S";
  const test_support::HostRun reported = RunScenario("<p>page</p>", scenario);
  EXPECT_EQ(reported.status, 0) << reported.output;
  // Without --shell-open nothing was run: the URL came out as an event and nowhere else.
  EXPECT_FALSE(std::filesystem::exists(opened));

  const test_support::HostRun run =
      RunScenario("<p>page</p>", scenario, {"--shell-open", opener.string()});
  // The scenario is the same, but its expectation now has no event to match and gives up after
  // 3000 ms.
  EXPECT_EQ(run.status, 1) << "no event, as the opener got the URL";
  // The opener may still be running when the host has exited, so the file is waited for, up to 100
  // times 20 ms, or two seconds.
  for (int wait = 0; wait < 100 && !std::filesystem::exists(opened); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream file(opened);
  std::string line;
  std::getline(file, line);
  // The escape "%20" arrives as it was written: the URL is not decoded on its way to the opener.
  EXPECT_EQ(line, "mailto:orders@example.com?subject=a%20b");
}

TEST_P(HostRunner, ActionsFillClickAndSubmitAsAUserWouldOrSayTheStandInCannot) {
  const std::string page = R"(<form id="order"><input id="qty" required>
<button id="send" type="submit">Send</button></form><a id="more" href="#more">more</a>
<script>
if (document.querySelector) {
  var qty = document.querySelector("#qty");
  qty.addEventListener("input", function () { console.log("page: input " + qty.value); });
  qty.addEventListener("change", function () { console.log("page: change " + qty.value); });
  document.querySelector("#more").addEventListener("click", function (e) {
    e.preventDefault();
    console.log("page: clicked more");
  });
  document.querySelector("#order").addEventListener("submit", function (e) {
    e.preventDefault();
    console.log("page: submitted " + qty.value);
  });
}
</script>)";
  const test_support::HostRun run = RunScenario(page, R"S({"do":"load","file":"page.html"}
{"do":"submit","selector":"#send"}
{"do":"fill","selector":"#qty","value":"3"}
{"do":"click","frame":{"url":{"$regex":"page\\.html$"}},"selector":"#more"}
{"do":"submit","selector":"#send"}
{"do":"click","selector":"#nothing"}
)S");
  // This holds for each engine, since the last line is meant to fail where the others succeed. The
  // line number below tells the two outcomes apart.
  EXPECT_EQ(run.status, 1);
  const std::vector<Json> failed = test_support::EventsOfKind(run.events, "failed");
  ASSERT_EQ(failed.size(), 1u) << run.output;
  if (renderer_e2e::IsStandIn(engine())) {
    EXPECT_EQ(failed[0].value("line", 0), 2);
    EXPECT_EQ(failed[0].value("why", ""),
              "the stand-in engine's DOM has no document.querySelector, which \"submit\" needs: "
              "it is small on purpose, and real pages are tested with --engine webkit");
    return;
  }
  EXPECT_EQ(PageLines(run.events),
            (std::vector<std::string>{"input 3", "change 3", "clicked more", "submitted 3"}))
      << "the first submit found the field empty, so the form's check stopped it";
  EXPECT_EQ(failed[0].value("line", 0), 6);
  // The name of the frame stands between these two parts and is left out of the comparison.
  EXPECT_TRUE(failed[0].value("why", "").starts_with("no element of frame "));
  EXPECT_TRUE(failed[0].value("why", "").ends_with(" matches the selector \"#nothing\""));
}

TEST_P(HostRunner, AScreenshotIsAPngOfTheViewOnWebKit) {
  const test_support::HostRun run =
      RunScenario("<h1 style='color:red'>shot</h1>", R"S({"do":"load","file":"page.html"}
{"do":"screenshot","file":"shot.png"}
)S");
  // The relative name in the scenario is taken from the scenario's own folder, which is this
  // directory.
  const std::filesystem::path shot = directory_.path() / "shot.png";
  if (renderer_e2e::IsStandIn(engine())) {
    EXPECT_EQ(run.status, 1);
    const std::vector<Json> failed = test_support::EventsOfKind(run.events, "failed");
    ASSERT_EQ(failed.size(), 1u) << run.output;
    EXPECT_EQ(failed[0].value("why", ""),
              "the stand-in engine lays nothing out and draws no pixels: a screenshot needs "
              "--engine webkit");
    // A refused screenshot must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(shot));
    return;
  }
  EXPECT_EQ(run.status, 0) << run.output;
  std::ifstream file(shot, std::ios::binary);
  // A PNG file starts with these eight bytes. The string begins as eight zeros, so a shorter file
  // cannot match. In the literal below, "\x89" ends before the P because P is not a hexadecimal
  // digit.
  std::string signature(8, '\0');
  file.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  EXPECT_GT(std::filesystem::file_size(shot), 100u);
}

TEST_P(HostRunner, AScenarioTypedAsItGoesHearsTheOpenerWhileItWaitsForTheNextLine) {
  // Declared before the host so that it is destroyed after it: the renderer's directory has to
  // outlast the process that uses it.
  const renderer_e2e::StagedRenderer renderer(engine());
  // The script name "-" makes the host read its scenario lines from standard input, which Send
  // writes to one at a time.
  test_support::HostProcess host({"--engine", renderer_e2e::EngineName(engine()), "--child",
                                  renderer.path(), "--script", "-"},
                                 renderer_e2e::RendererEnvironmentMap(engine()));
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.Send({{"do", "load"}, {"url", "http://e2e.test/"}, {"html", "<p>page</p>"}}));
  ASSERT_TRUE(host.Send({{"do", "eval"}, {"code", "location.href = 'mailto:a@example.com'; 1"}}));
  // No line follows: the host waits for one, and reports the URL meanwhile.
  const std::optional<Json> opened =
      host.WaitForEvent([](const Json& event) { return event.value("event", "") == "shell-open"; },
                        std::chrono::milliseconds(renderer_e2e::WaitLimitMs(engine())));
  // Stops the test here on a timeout, as the optional is dereferenced on the next line.
  ASSERT_TRUE(opened) << host.output();
  EXPECT_EQ(opened->value("url", ""), "mailto:a@example.com");
  // The end of the input is the end of the scenario. The host would otherwise go on waiting for a
  // line, and WaitForExit would run into its limit.
  host.CloseInput();
  EXPECT_EQ(host.WaitForExit(std::chrono::milliseconds(renderer_e2e::WaitLimitMs(engine()))), 0);
}

// The worked example of the docs: a page with a sub-frame, a form, a persistent query, a
// filtered link, a mail link and a second page that fails, tested by one scenario.
TEST_P(HostRunner, TheExamplePagePassesItsOneScenario) {
  const std::filesystem::path example =
      std::filesystem::path(TESSALY_SOURCE_DIR) / "examples" / "runner";
  // A copy, so that nothing of the run lands in the source tree.
  std::filesystem::copy(example, directory_.path() / "runner");
  // The copy was made without the recursive option, so it holds the files directly in the
  // example's folder. An example that gains a subfolder would need that option.
  const std::filesystem::path folder = directory_.path() / "runner";
  const std::string report = (directory_.path() / "report.xml").string();
  const test_support::HostRun run =
      renderer_e2e::RunHostOn(engine(), {"--script", (folder / "page.scenario").string(),
                                         "--config", (folder / "config.ini").string(),
                                         "--fail-on-page-error", "--junit", report});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(test_support::EventsOfKind(run.events, "failed").empty()) << run.output;
  // This number and the one in the report below are the example's expectations, so adding or
  // removing one in page.scenario means changing both.
  EXPECT_EQ(test_support::EventsOfKind(run.events, "passed").size(), 13u) << run.output;
  EXPECT_EQ(test_support::EventsOfKind(run.events, "shell-open").size(), 1u);
  // The second page's error is expected by the scenario, so it neither fails the run under
  // --fail-on-page-error nor adds a case to the report.
  EXPECT_EQ(test_support::EventsOfKind(run.events, "page-error").size(), 1u);
  std::ifstream file(report);
  const std::string xml{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_NE(xml.find("tests=\"13\" failures=\"0\" errors=\"0\" skipped=\"0\""), std::string::npos)
      << xml;
}

// The empty prefix leaves names such as HostRunner.TheExamplePagePassesItsOneScenario/windows.
INSTANTIATE_TEST_SUITE_P(, HostRunner, ::testing::ValuesIn(renderer_e2e::BuiltEngines()),
                         renderer_e2e::EngineTestName);

// The Windows build's installation holds the example config.ini, whose URL filter stops ftp:
// navigations: the host's default Windows renderer starts without it, as every engine's does,
// and keeps no log in the installation.
TEST(HostOnTheWindowsInstallation, ItsRendererStartsUnconfigured_windows) {
  // This is a plain test without an engine parameter, so it has to ask for itself whether the
  // Windows renderer can run. Its name ends in "windows" like those of the Windows instances, so a
  // filter on that ending selects it too.
  const renderer_e2e::Engine windows = renderer_e2e::Engine::kWindows;
  if (const std::optional<std::string> why = renderer_e2e::Unavailable(windows)) {
    GTEST_SKIP() << *why;
  }
  // The size of the installation's log, 0 when there is none: a renderer started there by
  // hand may have left one.
  const auto InstallationLogSize = [] {
    // The overload with an error code does not throw for a missing file. It then returns the
    // largest possible value, which is why the code is checked and 0 is returned in its place.
    std::error_code none;
    const std::uintmax_t size = std::filesystem::file_size(
        renderer_e2e::WindowsInstallation() / "log" / "tessaly" / "tessaly.log", none);
    return none ? 0 : size;
  };
  // Taken before the host starts, so that a log left by an earlier run does not count against this
  // one.
  const std::uintmax_t logBefore = InstallationLogSize();
  test_support::TemporaryDirectory directory;
  directory.Write("page.html", "<iframe src=\"ftp://e2e.test/\"></iframe>");
  const std::filesystem::path scenario =
      directory.Write("page.scenario",
                      "{\"do\":\"resource\",\"url\":\"ftp://e2e.test/\",\"html\":\"<p>\"}\n"
                      "{\"do\":\"load\",\"file\":\"page.html\"}\n");
  // Calls RunHost directly and names no --child. RunHostOn would pass the path of a shared copy,
  // and the host's own choice of renderer would go untested.
  const test_support::HostRun run = test_support::RunHost(
      {"--engine", "windows", "--timeout", std::to_string(renderer_e2e::WaitLimitMs(windows)),
       "--script", scenario.string()});
  EXPECT_EQ(run.status, 0) << run.output;
  // A URL filter in force would show here, as a cancelled navigation of the frame.
  EXPECT_TRUE(test_support::EventsOfKind(run.events, "cancelled").empty()) << run.output;
  const std::vector<Json> loaded = test_support::EventsOfKind(run.events, "loaded");
  ASSERT_EQ(loaded.size(), 2u) << run.output;
  EXPECT_EQ(loaded[0].value("url", ""), "ftp://e2e.test/");
  EXPECT_EQ(InstallationLogSize(), logBefore) << "the run wrote no log in the installation";
}

}  // namespace
