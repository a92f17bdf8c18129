// The order desk of examples/app, an application on Vue's browser build, run in WebKit views by
// `tessaly-host --engine webkit --script app.scenario`, as a person runs it (scripts/demo --app).
// The events it prints are the assertions: what the page asked, what reached it, what the host
// heard. The stand-in engine's DOM is too small for the library, so this runs in WebKit only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file_contents.h"
#include "host_process.h"
#include "temporary_directory.h"

namespace {

using namespace std::chrono_literals;
using test_support::HostEvent;
using test_support::HostProcess;
namespace fs = std::filesystem;

const fs::path kExamples = TESSALY_EXAMPLES_DIR;
const fs::path kLibrary = fs::path(TESSALY_WEB_DEPS_DIR) / "vue.global.prod.js";

constexpr const char* kPage = "http://app.tessaly.test/index.html";
constexpr const char* kFrame = "http://app.tessaly.test/status.html";
constexpr const char* kDownload = "https://downloads.example.com/app-setup.exe";
constexpr const char* kMail = "mailto:orders@example.com?subject=Order%20question";

// The positions in a query message ("cefQueryMsg" from the renderer).
constexpr int kIsMainFrame = 2, kContextId = 3, kRequestId = 4, kRequest = 5, kPersistent = 6;

struct AppRun {
  int status = -1;
  std::vector<HostEvent> events;
  std::string errors;
  std::string opened;  // what the desktop's opener was asked to open, a line each
};

// Stages the renderer beside config.ini (WebKit loads every library in its folder, so the
// folder holds these alone) and the application beside its library, and runs the scenario in
// the application's folder, where its paths point. `changeApp` may change the staged copy of
// the application before it runs.
AppRun RunTheApp(const std::function<void(const fs::path&)>& changeApp = {}) {
  AppRun run;
  test_support::TemporaryDirectory stage;
  const fs::path renderer = stage.path() / "renderer";
  const fs::path app = stage.path() / "app";
  fs::create_directories(renderer);
  fs::create_directories(app);
  fs::copy_file(TESSALY_WEBKIT_PATH, renderer / "tessaly-webkit");
  fs::copy_file(TESSALY_WEBKIT_EXTENSION_PATH,
                renderer / fs::path(TESSALY_WEBKIT_EXTENSION_PATH).filename());
  fs::copy_file(kExamples / "config.ini", renderer / "config.ini");
  fs::copy(kExamples / "app", app);
  fs::copy_file(kLibrary, app / kLibrary.filename());
  if (changeApp) changeApp(app);

  const fs::path opened = stage.path() / "opened.txt";
  const fs::path testDirectory = fs::current_path();
  fs::current_path(app);  // the host starts in it; the test's own is back at once
  HostProcess host({"--engine", "webkit", "--child", (renderer / "tessaly-webkit").string(),
                    "--shell-open", (kExamples / "open-url").string(), "--script", "app.scenario",
                    "--timeout", "20000"},
                   {{"DISPLAY", ""}, {"TESSALY_DEMO_OPENED", opened.string()}},
                   test_support::HostErrors::kCaptured);
  fs::current_path(testDirectory);
  if (!host.started()) return run;
  host.CloseInput();
  run.status = host.WaitForExit(90s).value_or(-1);
  run.events = host.events();
  run.errors = host.errors();
  run.opened = test_support::ReadWholeFile(opened);
  return run;
}

class OrderDesk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists(kLibrary)) << kLibrary << " is missing: scripts/fetch-web-deps "
                                      << TESSALY_WEB_DEPS_DIR << " fetches it";
    run_ = new AppRun(RunTheApp());
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(run_, nullptr);
    ASSERT_EQ(run_->status, 0) << Dump() << run_->errors;
  }

  static const std::vector<HostEvent>& events() { return run_->events; }

  // Every event of a kind, and for messages of a name, in the order printed.
  static std::vector<HostEvent> All(const std::string& kind, const std::string& name = {}) {
    std::vector<HostEvent> found;
    for (const HostEvent& event : events()) {
      if (event.value("event", "") == kind && (name.empty() || event.value("name", "") == name)) {
        found.push_back(event);
      }
    }
    return found;
  }

  // The page's query with this request text.
  static std::optional<HostEvent> Query(const std::string& request) {
    for (const HostEvent& event : All("message", "cefQueryMsg")) {
      if (event["args"][kRequest] == request) return event;
    }
    return std::nullopt;
  }

  // The position of the first event that satisfies `match`, or events().size().
  template <typename Match>
  static std::size_t IndexOf(Match match) {
    for (std::size_t i = 0; i < events().size(); ++i) {
      if (match(events()[i])) return i;
    }
    return events().size();
  }

  static std::size_t IndexOfConsole(const std::string& text) {
    return IndexOf([&](const HostEvent& event) {
      return event.value("event", "") == "console" && event.value("text", "") == text;
    });
  }

  static std::vector<std::string> ConsoleTexts() {
    std::vector<std::string> texts;
    for (const HostEvent& event : All("console")) texts.push_back(event.value("text", ""));
    return texts;
  }

  // What the page shows at the end: the scenario's last eval, a JSON object.
  static nlohmann::json FinalView() {
    const std::vector<HostEvent> evals = All("eval");
    if (evals.empty() || !evals.back().contains("result")) return {};
    return nlohmann::json::parse(evals.back()["result"].get<std::string>(), nullptr, false);
  }

  static std::string Dump() {
    std::string text;
    for (const HostEvent& event : events()) text += event.dump().substr(0, 400) + "\n";
    return text;
  }

  static AppRun* run_;
};

AppRun* OrderDesk::run_ = nullptr;

// The DOM-ready report: the request of an "external._OnDOMContentLoaded" query, by page URL.
std::optional<nlohmann::json> DomReadyReport(const std::vector<HostEvent>& queries,
                                             const std::string& url) {
  for (const HostEvent& query : queries) {
    const nlohmann::json request =
        nlohmann::json::parse(query["args"][kRequest].get<std::string>(), nullptr, false);
    if (request.is_object() && request.value("method", "") == "external._OnDOMContentLoaded" &&
        request["params"][1] == url) {
      nlohmann::json report = request;
      report["isMainFrame"] = query["args"][kIsMainFrame];
      return report;
    }
  }
  return std::nullopt;
}

TEST_F(OrderDesk, BothFramesRunTheLibraryAndReportTheirRenderedDocuments) {
  const std::vector<HostEvent> queries = All("message", "cefQueryMsg");
  const std::optional<nlohmann::json> page = DomReadyReport(queries, kPage);
  const std::optional<nlohmann::json> frame = DomReadyReport(queries, kFrame);
  ASSERT_TRUE(page && frame) << Dump();
  EXPECT_EQ((*page)["isMainFrame"], true);
  EXPECT_EQ((*frame)["isMainFrame"], false);
  // The report carries the DOM as the library rendered it while the document was parsed: the
  // application's template filled in and mounted, not the page's markup as it came.
  const std::string pageHtml = (*page)["params"][0];
  EXPECT_NE(pageHtml.find("<div id=\"app\" data-v-app=\"\"><h1>Order desk</h1>"), std::string::npos)
      << pageHtml;
  const std::string frameHtml = (*frame)["params"][0];
  EXPECT_NE(frameHtml.find("<div id=\"status\" data-v-app=\"\"><p id=\"service\">"),
            std::string::npos)
      << frameHtml;

  std::vector<std::string> loaded;
  for (const HostEvent& event : All("loaded")) loaded.push_back(event.value("url", ""));
  EXPECT_EQ(loaded, (std::vector<std::string>{kFrame, kPage}));
  for (const std::string& text : ConsoleTexts()) {
    EXPECT_FALSE(text.starts_with("Uncaught")) << text;
  }
  EXPECT_EQ(All("error").size(), 0u) << Dump();
}

TEST_F(OrderDesk, QueriesFromBothFramesAndCallsFromTheHostReachTheirOtherEnd) {
  const std::optional<HostEvent> status = Query("status");
  ASSERT_TRUE(status) << Dump();
  EXPECT_EQ(status->at("args")[kIsMainFrame], false);
  const std::optional<HostEvent> asked = Query("ask:When does A-100 ship?");
  const std::optional<HostEvent> refused = Query("ask:May I see every order?");
  ASSERT_TRUE(asked && refused) << Dump();
  EXPECT_EQ(asked->at("args")[kIsMainFrame], true);
  EXPECT_NE(status->at("args")[kContextId], asked->at("args")[kContextId]);

  // Each answer reached the callback that the library's event handler registered.
  const std::vector<std::string> console = ConsoleTexts();
  for (const char* line :
       {"[status] service is running", "[app] answered: When does A-100 ship? -> Tomorrow morning",
        "[app] refused: May I see every order? -> 403 not for this page",
        "[app] greeted by the host: the order desk host"}) {
    EXPECT_NE(std::find(console.begin(), console.end(), line), console.end()) << line;
  }
  const std::vector<HostEvent> evals = All("eval");
  const auto answerShown = std::find_if(evals.begin(), evals.end(), [](const HostEvent& event) {
    return event.value("result", nlohmann::ordered_json()) == "Tomorrow morning";
  });
  EXPECT_NE(answerShown, evals.end()) << "the first answer never showed in the page";

  const nlohmann::json view = FinalView();
  EXPECT_EQ(view.value("answer", ""), "refused (403): not for this page") << view;
  EXPECT_EQ(view.value("greeting", ""), "Hello, the order desk host") << view;
  EXPECT_EQ(view.value("frame", ""), "service: running") << view;
}

TEST_F(OrderDesk, ThePersistentQueryTakesEveryAnswerUntilThePageCancelsIt) {
  const std::optional<HostEvent> orders = Query("orders");
  ASSERT_TRUE(orders) << Dump();
  const HostEvent& args = orders->at("args");
  EXPECT_EQ(args[kPersistent], true);
  // The scenario answers it by these ids: the main frame's context, the first request.
  EXPECT_EQ(args[kContextId], 1);
  EXPECT_EQ(args[kRequestId], 1);

  const std::size_t third = IndexOfConsole("[app] orders update 3 with 3 orders");
  const std::size_t cancel = IndexOf([](const HostEvent& event) {
    return event.value("event", "") == "message" && event.value("name", "") == "cefQueryCancelMsg";
  });
  EXPECT_LT(IndexOfConsole("[app] orders update 1 with 1 orders"),
            IndexOfConsole("[app] orders update 2 with 2 orders"));
  EXPECT_LT(IndexOfConsole("[app] orders update 2 with 2 orders"), third);
  ASSERT_LT(third, events().size()) << Dump();
  ASSERT_LT(cancel, events().size()) << Dump();
  EXPECT_LT(third, cancel);
  EXPECT_EQ(events()[cancel]["args"], (nlohmann::ordered_json{1, 1}));

  // The host's answer after the cancel (an empty list) never reached the page.
  const nlohmann::json view = FinalView();
  EXPECT_EQ(view.value("orders", nlohmann::json()),
            (nlohmann::json{"A-100 delivered", "A-101 shipped", "A-102 packed"}))
      << view;
  EXPECT_EQ(view.value("ordersState", ""), "stopped after 3 updates") << view;
  EXPECT_EQ(All("message", "cefQueryCancelMsg").size(), 1u);
}

TEST_F(OrderDesk, TheSessionThePageDropsIsReleasedToTheHost) {
  const std::size_t opened = IndexOfConsole("[app] draft session order-draft 2001");
  const std::vector<HostEvent> released = All("message", "sessionReleased");
  ASSERT_EQ(released.size(), 1u) << Dump();
  EXPECT_EQ(released[0]["args"], (nlohmann::ordered_json{2001, "order-draft"}));
  const std::size_t releasedAt =
      IndexOf([](const HostEvent& event) { return event.value("name", "") == "sessionReleased"; });
  EXPECT_LT(opened, releasedAt);
  EXPECT_EQ(FinalView().value("draft", ""), "draft 2001 opened and dropped");
}

TEST_F(OrderDesk, TheFilteredLinkGoesToTheHostAndTheMailLinkToTheOpenerAndNeitherLoads) {
  const std::vector<HostEvent> handedOver = All("message", "OnBeforeNavigation");
  ASSERT_EQ(handedOver.size(), 1u) << Dump();
  EXPECT_EQ(handedOver[0]["args"], (nlohmann::ordered_json{kDownload}));

  std::vector<std::string> cancelled;
  for (const HostEvent& event : All("cancelled")) cancelled.push_back(event.value("url", ""));
  EXPECT_EQ(cancelled, (std::vector<std::string>{kDownload, kMail}));
  EXPECT_EQ(run_->opened, std::string(kMail) + "\n");

  // The page the links were clicked in is still the one shown, and still running.
  EXPECT_EQ(FinalView().value("page", ""), kPage);
}

// The scenario's expectations are what makes its exit status mean something: with one behaviour
// taken out of the application, the run fails at the expectation for it.
struct MissingBehaviour {
  const char* name;
  const char* file;
  const char* text;         // in `file`
  const char* replacement;  // what takes its place
  const char* expectation;  // a part of the pattern of the expectation that fails
};

void PrintTo(const MissingBehaviour& missing, std::ostream* out) { *out << missing.name; }

class OrderDeskWithoutOneBehaviour : public ::testing::TestWithParam<MissingBehaviour> {};

TEST_P(OrderDeskWithoutOneBehaviour, FailsTheScenarioAtItsExpectation) {
  const MissingBehaviour& missing = GetParam();
  ASSERT_TRUE(fs::exists(kLibrary)) << kLibrary;
  bool changed = false;
  const AppRun run = RunTheApp([&](const fs::path& app) {
    std::string content = test_support::ReadWholeFile(app / missing.file);
    const std::size_t at = content.find(missing.text);
    if (at == std::string::npos) return;
    content.replace(at, std::string_view(missing.text).size(), missing.replacement);
    test_support::WriteWholeFile(app / missing.file, content);
    changed = true;
  });
  ASSERT_TRUE(changed) << missing.file << " no longer holds " << missing.text;

  EXPECT_EQ(run.status, 1) << run.errors;
  std::vector<HostEvent> failed;
  for (const HostEvent& event : run.events) {
    if (event.value("event", "") == "failed") failed.push_back(event);
  }
  ASSERT_EQ(failed.size(), 1u) << run.errors;
  EXPECT_EQ(failed[0].value("file", ""), "app.scenario");
  EXPECT_NE(failed[0]["expect"].dump().find(missing.expectation), std::string::npos)
      << failed[0].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Behaviours, OrderDeskWithoutOneBehaviour,
    ::testing::Values(MissingBehaviour{"Cancel", "app.js", "cefQueryCancel(ordersQuery.value)",
                                       "true", "cefQueryCancelMsg"},
                      MissingBehaviour{"RefusalShown", "app.js",
                                       "answer.value = \"refused (\" + code + \"): \" + message;",
                                       "", "refused \\\\(403\\\\)"},
                      MissingBehaviour{
                          "MailLink", "index.html",
                          "href=\"mailto:orders@example.com?subject=Order%20question\"",
                          "href=\"#write-to-us\"", "mailto:orders@example.com"}),
    [](const ::testing::TestParamInfo<MissingBehaviour>& info) { return info.param.name; });

// The library runs in the page only as the package that matches its pinned hash.
TEST(WebDependencies, AKeptPackageThatChangedIsRefusedAndRemovedWithWhatCameFromIt) {
  ASSERT_TRUE(fs::exists(kLibrary)) << kLibrary;
  test_support::TemporaryDirectory kept;
  for (const auto& entry : fs::directory_iterator(TESSALY_WEB_DEPS_DIR)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), kept.path() / entry.path().filename());
  }
  const fs::path tarball = kept.path() / "vue-3.5.13.tgz";
  ASSERT_TRUE(fs::exists(tarball));
  std::string bytes = test_support::ReadWholeFile(tarball);
  bytes[bytes.size() / 2] ^= 1;
  test_support::WriteWholeFile(tarball, bytes);

  const std::string command = std::string("'") + TESSALY_FETCH_WEB_DEPS + "' '" +
                              kept.path().string() + "' >/dev/null 2>'" + kept.File("errors.txt") +
                              "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(test_support::ReadWholeFile(kept.path() / "errors.txt").find("pinned SHA-512"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(tarball));
  EXPECT_FALSE(fs::exists(kept.path() / kLibrary.filename()));
}

}  // namespace
