// tessaly-host as a person or a script runs it, against the fake renderer: the events it
// prints, the errors it reports, and the status it exits with.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_child.h"
#include "host_process.h"
#include "temporary_directory.h"

namespace {

// Kept in the order printed, so that dumps compare with the output.
using json = nlohmann::ordered_json;
using test_support::HostRun;

class HostToolTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return directory_.Write(name, content).string();
  }

  // Runs tessaly-host with the fake renderer.
  HostRun Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--child", host_test::kFakeRenderer});
    return test_support::RunHost(args, input);
  }

  HostRun RunScript(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--script", Write("scenario.jsonl", script)});
    return Run(args);
  }

  test_support::TemporaryDirectory directory_;
};

// Each event in short: its kind and what tells it apart.
std::vector<std::string> Summary(const std::vector<json>& events) {
  std::vector<std::string> lines;
  for (const json& event : events) {
    const std::string kind = event.value("event", "?");
    std::string line = kind;
    if (kind == "message" || kind == "sent")
      line += " " + event.value("name", "") + " " + event.at("args").dump();
    if (kind == "loaded")
      line += " " + event.value("frame", "") + (event.value("main", false) ? " main" : "");
    if (kind == "eval") line += " " + event.value("result", json()).dump();
    if (kind == "error") line += " " + event.value("message", "");
    if (kind == "exit") line += " " + event.dump();
    lines.push_back(line);
  }
  return lines;
}

TEST_F(HostToolTest, AScenarioRunsInOrderAndEveryEventIsOneJsonLine) {
  const HostRun run = RunScript(
      "{\"do\":\"respond\",\"request\":\"ping\",\"response\":\"pong\"}\n"
      "# queries are answered as they arrive\n"
      "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"ping\"]}\n"
      "{\"do\":\"load\",\"url\":\"http://a.test/\",\"html\":\"<p>\"}\n"
      "\n"
      "{\"do\":\"eval\",\"code\":\"[1, 2.5]\"}\n"
      "{\"do\":\"send\",\"browser\":2,\"name\":\"CallJs\",\"args\":[\"f\",1,1.0,{\"$binary\":\"AA==\"}]}\n"
      "{\"do\":\"gc\"}\n"
      "{\"do\":\"quit\"}\n"
      "{\"do\":\"idle\"}\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Summary(run.events), (std::vector<std::string>{
                                     R"(sent ask ["ping"])",
                                     R"(message cefQueryMsg [5,0,true,7,1,"ping",false])",
                                     R"(sent cefQueryMsg [7,1,true,"pong"])",
                                     "loaded 2",
                                     "loaded 1 main",
                                     R"(message echo:cefQueryMsg [7,1,true,"pong"])",
                                     "eval [1,2.5]",
                                     R"(sent CallJs ["f",1,1.0,{"$binary":"AA=="}])",
                                     R"(message echo:CallJs ["f",1,1.0,{"$binary":"AA=="}])",
                                     R"(exit {"event":"exit","code":0})",
                                 }));
  EXPECT_EQ(run.events[3].dump(),
            R"({"event":"loaded","browser":1,"frame":"2","url":"about:srcdoc","main":false})");
}

TEST_F(HostToolTest, BadLinesAreReportedByNumberAndTheRunGoesOn) {
  const HostRun run = RunScript(
      "{\"do\":\"idle\"}\n"
      "{\"do\":\"lod\"}\n"
      "do idle\n"
      "{\"do\":\"load\",\"file\":\"/nonexistent/page.html\"}\n"
      "{\"do\":\"send\",\"name\":\"x\"}\r\n"
      "{\"do\":\"idle\"}\n"
      "{\"do\":\"close\",\"browser\":9}");
  EXPECT_EQ(run.status, 1) << "error events make the run fail";
  const std::vector<std::string> summary = Summary(run.events);
  ASSERT_EQ(summary.size(), 7u) << run.output;
  EXPECT_EQ(summary[0], R"(error line 2: unknown command "lod")");
  EXPECT_TRUE(summary[1].starts_with("error line 3: not JSON: ")) << summary[1];
  EXPECT_EQ(summary[2],
            "error line 4: cannot read /nonexistent/page.html: No such file or directory");
  EXPECT_EQ(summary[3], "sent x []");
  EXPECT_EQ(summary[4], "message echo:x []") << "the idle waits for the echo";
  EXPECT_EQ(summary[5], "error browser 9 is not open");
  EXPECT_EQ(summary[6], R"(exit {"event":"exit","code":0})");
}

TEST_F(HostToolTest, TheExitStatusFollowsHowTheChildEnded) {
  const struct {
    const char* script;
    std::vector<std::string> args;
    int status;
    const char* exit;
  } cases[] = {
      {"{\"do\":\"send\",\"name\":\"crash\",\"args\":[9]}\n{\"do\":\"idle\"}\n{\"do\":\"idle\"}\n",
       {},
       128 + 9,
       R"({"event":"exit","code":137,"signal":9})"},
      {"{\"do\":\"send\",\"name\":\"exit\",\"args\":[4]}\n{\"do\":\"idle\"}\n",
       {},
       4,
       R"({"event":"exit","code":4})"},
      {"{\"do\":\"quit\"}\n",
       {"--child-arg", "--fake-quit-code=6"},
       6,
       R"({"event":"exit","code":6})"},
      {"{\"do\":\"send\",\"name\":\"hang\"}\n{\"do\":\"idle\"}\n",
       {"--timeout", "150"},
       1,
       R"({"event":"exit","code":137,"signal":9,"killed":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const HostRun run = RunScript(c.script, c.args);
    EXPECT_EQ(run.status, c.status) << run.output;
    std::vector<std::string> exits;
    for (const json& event : run.events) {
      if (event.value("event", "") == "exit") exits.push_back(event.dump());
    }
    EXPECT_EQ(exits, std::vector<std::string>{c.exit}) << run.output;
  }
}

TEST_F(HostToolTest, AChildThatEndsEarlyIsReportedAndTheRestIsSkipped) {
  const HostRun run = RunScript(
      "{\"do\":\"send\",\"name\":\"exit\",\"args\":[0]}\n{\"do\":\"idle\"}\n"
      "{\"do\":\"send\",\"name\":\"never\"}\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Summary(run.events),
            (std::vector<std::string>{"sent exit [0]", R"(exit {"event":"exit","code":0})",
                                      "error the renderer ended before it was told to quit"}));
}

TEST_F(HostToolTest, APageIsLoadedByItsFileUrlAfterTheExternalNames) {
  const std::string page = Write("my page.html", "query");
  const HostRun run =
      Run({page, "--external", "A", "--external", "B", "--respond", "from-load=ok"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Summary(run.events), (std::vector<std::string>{
                                     R"(sent initalize_info [{"external":["A","B"]}])",
                                     R"(message echo:initalize_info [{"external":["A","B"]}])",
                                     R"(message cefQueryMsg [5,0,true,7,1,"from-load",false])",
                                     R"(sent cefQueryMsg [7,1,true,"ok"])",
                                     "loaded 2",
                                     "loaded 1 main",
                                     R"(message echo:cefQueryMsg [7,1,true,"ok"])",
                                     R"(exit {"event":"exit","code":0})",
                                 }));
  ASSERT_GE(run.events.size(), 6u);
  EXPECT_EQ(run.events[5].value("url", ""),
            "file://" + (directory_.path() / "my%20page.html").string());
}

TEST_F(HostToolTest, TextModeWritesOneReadableLinePerEvent) {
  const std::string page = Write("p.html", "<p>");
  const HostRun run = Run({page, "--external", "A", "--text"});
  EXPECT_EQ(run.status, 0) << run.output;
  // One line of code per line of the text; the formatter would break after every piece of it.
  // clang-format off
  EXPECT_EQ(run.output,
            "→ [1] initalize_info({\"external\":[\"A\"]})\n"
            "← [1] echo:initalize_info({\"external\":[\"A\"]})\n"
            "  [1] loaded frame 2: about:srcdoc\n"
            "  [1] loaded main frame 1: file://" + (directory_.path() / "p.html").string() + "\n"
            "  exit code 0\n");
  // clang-format on
}

TEST_F(HostToolTest, AScenarioCanComeFromStandardInputAndLoadFiles) {
  const std::string page = Write("in.html", "<p>");
  // One line of code per line of the text; the formatter would break after every piece of it.
  // clang-format off
  const HostRun run = Run({"--script", "-"}, "{\"do\":\"load\",\"file\":" + json(page).dump() + "}\n"
                                             "{\"do\":\"send\",\"name\":\"nan\"}");
  // clang-format on
  EXPECT_EQ(run.status, 1) << "numbers without a JSON form are errors";
  EXPECT_EQ(Summary(run.events),
            (std::vector<std::string>{
                "loaded 2", "loaded 1 main", "sent nan []", "message nan [null,null]",
                "error the arguments of nan held 2 number(s) without a JSON form (NaN or "
                "infinity), printed as null",
                R"(exit {"event":"exit","code":0})"}));
  EXPECT_EQ(run.events[1].value("url", ""), "file://" + page);
}

TEST_F(HostToolTest, CommandLineMistakesExitWith2AndSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "tessaly-host: unknown option --bogus\nTry 'tessaly-host --help'.\n"},
      {{"/nonexistent/page.html"},
       "tessaly-host: cannot read /nonexistent/page.html: No such file or directory\n"},
      {{"--script", "/nonexistent/s"},
       "tessaly-host: cannot read /nonexistent/s: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const HostRun run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, c.says);
    EXPECT_EQ(run.output, "");
  }
  const HostRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: tessaly-host PAGE.html")) << help.output;
  EXPECT_NE(help.output.find("Exit status:"), std::string::npos);
}

TEST_F(HostToolTest, AChildThatCannotStartIsAnErrorEvent) {
  const HostRun run = Run({"--script", Write("s", ""), "--child", "/nonexistent/renderer"});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.events.size(), 1u) << run.output;
  EXPECT_EQ(
      run.events[0].dump(),
      R"({"event":"error","message":"cannot start /nonexistent/renderer: No such file or directory"})");
}

}  // namespace
