// tessaly-host as a page's own integration test runs it on the real child: a page with a frame
// beside it, its uncaught errors, and a scenario whose exit status says whether it held.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_process.h"
#include "installation.h"
#include "temporary_directory.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kPage[] =
    "<html><body><iframe src=\"frame.html\"></iframe>\n"
    "<script>\n"
    "function fail() { throw new Error(\"boom\"); }\n"
    "cefQuery({request: \"ping\", onSuccess: function (r) { console.log(\"got\", r); }});\n"
    "fail();\n"
    "</script></body></html>";
constexpr char kFrame[] = "<p>frame</p><script>console.log('frame here');</script>";

class HostPage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(directory_.path() / "site");
    directory_.Write("site/page.html", kPage);
    directory_.Write("site/frame.html", kFrame);
  }

  std::string At(const std::string& name) const { return (directory_.path() / name).string(); }

  // Puts the child and the time limit ahead of the caller's arguments. No engine is named, and the
  // tests here share one installed child.
  static test_support::HostRun RunOnChild(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"--child", test_support::SharedInstalledChild(), "--timeout", "3000"});
    return test_support::RunHost(args);
  }

  static std::vector<Json> Of(const test_support::HostRun& run, const std::string& kind) {
    return test_support::EventsOfKind(run.events, kind);
  }

  test_support::TemporaryDirectory directory_;
};

TEST_F(HostPage, ThePagesFolderIsServedAndAnUncaughtErrorSaysWhereItWasThrown) {
  const test_support::HostRun run = RunOnChild({At("site/page.html"), "--respond", "ping=1"});
  EXPECT_EQ(run.status, 0) << run.output;
  // The frame's file was found without --serve, because the folder of the page itself is served by
  // default.
  EXPECT_TRUE(Of(run, "error").empty()) << run.output;
  const std::vector<Json> loaded = Of(run, "loaded");
  ASSERT_EQ(loaded.size(), 2u) << run.output;
  // The frame finishes loading before the page that contains it, so it is the first of the two
  // events.
  EXPECT_EQ(loaded[0].value("url", ""), "file://" + At("site/frame.html"));

  const std::vector<Json> errors = Of(run, "page-error");
  ASSERT_EQ(errors.size(), 1u) << run.output;
  EXPECT_EQ(errors[0].value("message", ""), "Error: boom");
  EXPECT_EQ(errors[0].value("url", ""), "file://" + At("site/page.html"));
  EXPECT_EQ(errors[0].value("line", 0), 3);
  EXPECT_EQ(errors[0].value("column", 0), 34);
  EXPECT_EQ(errors[0].value("stack", ""), "fail@file://" + At("site/page.html") +
                                              ":3:34\nglobal code@file://" + At("site/page.html") +
                                              ":5:5");

  // The same page gave status 0 above although it threw: an uncaught error is reported, and fails
  // the run only with this option.
  EXPECT_EQ(RunOnChild({At("site/page.html"), "--fail-on-page-error"}).status, 1);
}

TEST_F(HostPage, ServeNamesAnotherFolderThanThePages) {
  std::filesystem::create_directories(directory_.path() / "pages");
  // The frame lies in a sibling folder, outside the one that is served for pages/up.html.
  directory_.Write("pages/up.html", "<iframe src=\"../site/frame.html\"></iframe>");
  const test_support::HostRun alone = RunOnChild({At("pages/up.html")});
  EXPECT_EQ(alone.status, 1);
  ASSERT_EQ(Of(alone, "error").size(), 1u) << alone.output;
  EXPECT_EQ(Of(alone, "error")[0].value("message", ""), "no resource was served for file://" +
                                                            At("site/frame.html") +
                                                            "; it loads as an empty document");

  // The served folder is now the parent of both pages/ and site/, so the same relative address
  // resolves and both documents load.
  const test_support::HostRun served =
      RunOnChild({At("pages/up.html"), "--serve", directory_.path().string()});
  EXPECT_EQ(served.status, 0) << served.output;
  EXPECT_EQ(Of(served, "loaded").size(), 2u);
}

TEST_F(HostPage, AScenarioIsThePagesIntegrationTestAndItsExitStatusTheVerdict) {
  // The answer is set up before the load because the page sends its query while loading. The
  // response is JSON text, with quotes around pong, yet the page sees the bare string. Its two
  // console.log arguments are reported as one text joined by a space, "got pong".
  const std::string holds =
      "{\"do\":\"respond\",\"request\":\"ping\",\"response\":\"\\\"pong\\\"\"}\n"
      "{\"do\":\"load\",\"file\":\"page.html\"}\n"
      "{\"do\":\"expect\",\"match\":{\"event\":\"console\",\"text\":\"got pong\"}}\n"
      "{\"do\":\"expect\",\"match\":{\"event\":\"console\",\"text\":\"frame here\"}}\n"
      "{\"do\":\"expect\",\"match\":{\"event\":\"page-error\",\"message\":{\"$regex\":\"boom\"}}}\n";
  const std::string scenario = directory_.Write("site/test.scenario", holds).string();
  const test_support::HostRun passed = RunOnChild({"--script", scenario});
  EXPECT_EQ(passed.status, 0) << passed.output;
  // One event for each of the three expect lines; the respond and load lines add none.
  EXPECT_EQ(Of(passed, "passed").size(), 3u);

  const std::string breaks = directory_
                                 .Write("site/broken.scenario",
                                        "{\"do\":\"load\",\"file\":\"page.html\"}\n"
                                        "{\"do\":\"expect\",\"match\":{\"event\":\"page-error\"},"
                                        "\"absent\":true}\n")
                                 .string();
  const test_support::HostRun failed = RunOnChild({"--script", breaks});
  EXPECT_EQ(failed.status, 1);
  ASSERT_EQ(Of(failed, "failed").size(), 1u) << failed.output;
  EXPECT_EQ(Of(failed, "failed")[0].value("line", 0), 2);
  EXPECT_EQ(Of(failed, "failed")[0].value("file", ""), breaks);
}

}  // namespace
