// The extension in WebKit's real web process, driven by a minimal UI process of the test's own:
// the system's renderer code answers as it does in tessaly-child.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "page_driver.h"
#include "temporary_directory.h"

namespace {

using webkit_test::PageDriver;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExtensionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // The extension alone in a folder of the test's own, with this config.ini beside it.
  void StartPage(const std::string& config = "") {
    // A copy, not a link: the web process's maps then name this folder's file.
    std::filesystem::copy_file(TESSALY_WEBKIT_EXTENSION_PATH,
                               folder_.path() / "libtessaly_webkit_extension.so");
    if (!config.empty()) folder_.Write("config.ini", config);
    driver_ = std::make_unique<PageDriver>(folder_.path(), kBrowser);
  }

  // Answers the query as the host does: [context id, request id, success, response].
  void Answer(const CefRefPtr<CefListValue>& query, const std::string& response) {
    CefRefPtr<CefListValue> answer = CefListValue::Create();
    answer->SetInt(0, query->GetInt(3));
    answer->SetInt(1, query->GetInt(4));
    answer->SetBool(2, true);
    answer->SetString(3, response);
    CefRefPtr<CefListValue> message = CefListValue::Create();
    message->SetInt(0, kBrowser);
    message->SetString(1, "cefQueryMsg");
    message->SetList(2, answer);
    driver_->Send(wire::FrameKind::kMessage, message);
  }

  static constexpr int kBrowser = 7;
  test_support::TemporaryDirectory folder_;
  std::unique_ptr<PageDriver> driver_;
};

TEST_F(ExtensionTest, AQueryReachesTheUiAndItsAnswerReachesOnSuccess) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle(
      "<script>cefQuery({request: 'ping', onSuccess: function (r) { console.log('answer', r); "
      "}});</script>",
      "http://app.example/"));
  std::vector<CefRefPtr<CefListValue>> queries = driver_->Messages("cefQueryMsg");
  CefRefPtr<CefListValue> ping;
  for (const auto& query : queries) {
    if (query->GetString(5).ToString() == "ping") ping = query;
  }
  ASSERT_TRUE(ping);
  EXPECT_TRUE(ping->GetBool(2));  // from the main frame
  Answer(ping, "pong");
  ASSERT_TRUE(driver_->Idle());
  std::vector<std::string> lines = driver_->ConsoleLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "log: answer pong"), lines.end());
}

TEST_F(ExtensionTest, TheDomReadyReportCarriesTheDocumentAndItsUrl) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle("<p id=x>hi</p>", "http://app.example/a?b#c"));
  std::string report;
  for (const auto& query : driver_->Messages("cefQueryMsg")) {
    const std::string request = query->GetString(5).ToString();
    if (request.find("external._OnDOMContentLoaded") != std::string::npos) report = request;
  }
  EXPECT_NE(report.find(R"(<html><head></head><body><p id=\"x\">hi</p></body></html>)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("http://app.example/a?b#c"), std::string::npos) << report;
}

TEST_F(ExtensionTest, ConsoleCallsAndUncaughtErrorsBecomeConsoleLines) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle(
      "<script>console.log('a', 1, {b: 2}); console.info('i'); console.warn('w'); "
      "console.error('e'); console.debug('d'); missing();</script>",
      "http://app.example/"));
  std::vector<std::string> lines = driver_->ConsoleLines();
  for (const char* expected :
       {"log: a 1 [object Object]", "info: i", "warn: w", "error: e", "log: d",
        "error: Uncaught ReferenceError: Can't find variable: missing"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

TEST_F(ExtensionTest, EveryFrameReportsItsLoadAndGetsAContextOfItsOwn) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle("<iframe srcdoc='<script>window.inner = 1</script>'></iframe>",
                                     "http://app.example/"));
  ASSERT_TRUE(driver_->RunUntil([&] {
    int loaded = 0;
    for (const wire::Frame& frame : driver_->frames()) {
      loaded += frame.kind == wire::FrameKind::kLoaded;
    }
    return loaded == 2;
  }));
  std::string subFrame;
  std::set<std::string> urls;
  for (const wire::Frame& frame : driver_->frames()) {
    if (frame.kind != wire::FrameKind::kLoaded) continue;
    EXPECT_EQ(frame.args->GetInt(0), kBrowser);
    urls.insert(frame.args->GetString(2).ToString());
    if (!frame.args->GetBool(3)) subFrame = frame.args->GetString(1).ToString();
  }
  EXPECT_EQ(urls, (std::set<std::string>{"http://app.example/", "about:srcdoc"}));
  EXPECT_EQ(driver_->Eval("window.inner", subFrame), std::make_pair(true, std::string("1")));
  EXPECT_EQ(driver_->Eval("typeof window.inner"),
            std::make_pair(true, std::string("\"undefined\"")));
  // The DOM-ready query of each frame comes from a context of its own.
  std::set<int> contexts;
  for (const auto& query : driver_->Messages("cefQueryMsg")) contexts.insert(query->GetInt(3));
  EXPECT_EQ(contexts.size(), 2u);
}

TEST_F(ExtensionTest, EvalAnswersAsTheStandInDoes) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle("<p>x</p>", "http://app.example/"));
  const struct {
    const char* code;
    bool ok;
    const char* text;
  } cases[] = {
      {"1 + 1", true, "2"},
      {"({a: [1, 'b']})", true, R"({"a":[1,"b"]})"},
      {"undefined", true, "null"},
      {"throw new Error('boom')", false, "Error: boom"},
      {"document.querySelector('p').textContent", true, "\"x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver_->Eval(c.code), std::make_pair(c.ok, std::string(c.text))) << c.code;
  }
  EXPECT_FALSE(driver_->Eval("1", "12345").first);
}

TEST_F(ExtensionTest, TheNavigationPolicyVetoesFilteredAndMailUrlsAndLogsBesideTheExtension) {
  StartPage("[Log]\nLevel=0\n[UrlFilter]\nBeforeNavigation=https://blocked.example.com/\n");
  ASSERT_TRUE(driver_->LoadAndSettle("<a id=l href='HTTPS://Blocked.Example.COM:443/a/../b'>x</a>",
                                     "http://app.example/"));
  driver_->Eval("document.getElementById('l').click()");
  ASSERT_TRUE(driver_->RunUntil([&] { return driver_->decisions().size() == 2; }));
  EXPECT_EQ(driver_->decisions()[1].url, "https://blocked.example.com/b");
  EXPECT_TRUE(driver_->decisions()[1].cancelled);
  EXPECT_FALSE(driver_->decisions()[0].cancelled);  // the test's own load
  ASSERT_TRUE(driver_->RunUntil([&] { return !driver_->Messages("OnBeforeNavigation").empty(); }));
  EXPECT_EQ(driver_->Messages("OnBeforeNavigation")[0]->GetString(0).ToString(),
            "https://blocked.example.com/b");
  EXPECT_EQ(driver_->Eval("location.href"),
            std::make_pair(true, std::string("\"http://app.example/\"")));
  EXPECT_NE(ReadAll(folder_.path() / "log" / "tessaly" / "tessaly.log")
                .find("IsCallDownDlg strURL = https://blocked.example.com/b"),
            std::string::npos);
}

TEST_F(ExtensionTest, UserDataGoesWithCollectedObjectsAndWithReleasedContexts) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle(
      "<script>var kept = cefNewSession('kept'); cefNewSession('dropped');</script>",
      "http://app.example/"));
  ASSERT_TRUE(driver_->Idle(wire::FrameKind::kCollectGarbage));
  std::vector<CefRefPtr<CefListValue>> released = driver_->Messages("sessionReleased");
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0]->GetString(1).ToString(), "dropped");
  // A new document releases the last one's context, and with it what its objects held.
  ASSERT_TRUE(driver_->LoadAndSettle("<p>next</p>", "http://app.example/next"));
  released = driver_->Messages("sessionReleased");
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[1]->GetString(1).ToString(), "kept");
}

TEST_F(ExtensionTest, AFrameThatGoesReleasesItsContextAndCancelsItsQueries) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle(
      "<iframe id=f srcdoc='<script>cefQuery({request: \"waits\", persistent: true})</script>'>"
      "</iframe>",
      "http://app.example/"));
  ASSERT_TRUE(driver_->RunUntil([&] {
    for (const auto& query : driver_->Messages("cefQueryMsg")) {
      if (query->GetString(5).ToString() == "waits") return true;
    }
    return false;
  }));
  int context = 0;
  for (const auto& query : driver_->Messages("cefQueryMsg")) {
    if (query->GetString(5).ToString() == "waits") context = query->GetInt(3);
  }
  driver_->Eval("document.getElementById('f').remove(); 0");
  ASSERT_TRUE(driver_->RunUntil(
      [&] {
        driver_->Idle(wire::FrameKind::kCollectGarbage);
        for (const auto& cancel : driver_->Messages("cefQueryCancelMsg")) {
          if (cancel->GetInt(0) == context) return true;
        }
        return false;
      },
      15000));
}

TEST_F(ExtensionTest, TheWebProcessLoadsOneJavaScriptCore) {
  StartPage();
  ASSERT_TRUE(driver_->LoadAndSettle("<p>x</p>", "http://app.example/"));
  // The web process is the one that mapped the extension from this test's folder.
  const std::string extension = (folder_.path() / "libtessaly_webkit_extension.so").string();
  std::set<std::string> javaScriptCores;
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string maps = ReadAll(entry.path() / "maps");
    if (maps.find(extension) == std::string::npos) continue;
    found = true;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find('/');
      if (at != std::string::npos && line.find("javascriptcore", at) != std::string::npos) {
        javaScriptCores.insert(line.substr(at));
      }
    }
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(javaScriptCores.size(), 1u);
}

}  // namespace
