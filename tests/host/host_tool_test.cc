// tessaly-host as a person or a script runs it, against the fake renderer: the events it
// prints, the errors it reports, and the status it exits with.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_child.h"
#include "host_process.h"
#include "temporary_directory.h"
#include "value_json.h"

namespace {

// Kept in the order printed, so that dumps compare with the output.
using json = nlohmann::ordered_json;
using test_support::HostRun;

// Starts the host for a test and hands back its status, output, errors and parsed events.
// RunScript builds on Write and Run, so its final command line is --child, then --script, then the
// test's own arguments.
class HostToolTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    // The path comes back as a string, so that it can go straight into an argument list or an
    // expected message.
    return directory_.Write(name, content).string();
  }

  // Runs tessaly-host with the fake renderer.
  HostRun Run(std::vector<std::string> args, const std::string& input = "") {
    // The renderer goes in front, so a page or option from the test follows it.
    args.insert(args.begin(), {"--child", host_test::kFakeRenderer});
    return test_support::RunHost(args, input);
  }

  HostRun RunScript(const std::string& script, std::vector<std::string> args = {}) {
    // The file name is fixed: the timeout test expects scenario.jsonl in its message, and a test
    // that calls this twice uses the same path again.
    args.insert(args.begin(), {"--script", Write("scenario.jsonl", script)});
    return Run(args);
  }

  // googletest builds a new fixture for each test, so files of one test are not seen by another.
  // Its path also goes into the messages and URLs that tests expect.
  test_support::TemporaryDirectory directory_;
};

// Each event in short: its kind and what tells it apart.
std::vector<std::string> Summary(const std::vector<json>& events) {
  // Meant for runs without --text: value() throws on anything but a JSON object. Its defaults
  // cover a missing key, while at("args") throws when a message or sent event has none. The
  // browser number is left out of the lines.
  std::vector<std::string> lines;
  for (const json& event : events) {
    const std::string kind = event.value("event", "?");
    std::string line = kind;
    if (kind == "message" || kind == "sent")
      line += " " + event.value("name", "") + " " + event.at("args").dump();
    if (kind == "loaded")
      line += " " + event.value("frame", "") + (event.value("main", false) ? " main" : "");
    // dump() keeps 1 and 1.0 apart, so a number that changes type on its way shows up as a
    // difference. A missing result reads as null.
    if (kind == "eval") line += " " + event.value("result", json()).dump();
    // Only the message is kept. Tests that care about the file and line of an error compare the
    // dump of the event itself.
    if (kind == "error") line += " " + event.value("message", "");
    // The whole event is kept, because code, signal and killed together tell how the child ended.
    if (kind == "exit") line += " " + event.dump();
    lines.push_back(line);
  }
  return lines;
}

TEST_F(HostToolTest, AScenarioRunsInOrderAndEveryEventIsOneJsonLine) {
  // The respond line has to come before the send, since the query that ask causes is answered as
  // soon as it arrives. In [5,0,true,7,1,"ping",false] the answer takes up context 7 and request
  // 1, which gives [7,1,true,"pong"].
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
  // The list is compared whole, so it also shows what prints nothing: the comment, the blank line,
  // respond, gc, quit, and the idle that follows quit. 1 and 1.0 must come back from the renderer
  // as they were sent.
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
  // Index 3 is the first loaded event, after two sent and one message. Comparing the dump fixes
  // the key order too, and that the frame is a string while the browser is a number.
  EXPECT_EQ(run.events[3].dump(),
            R"({"event":"loaded","browser":1,"frame":"2","url":"about:srcdoc","main":false})");
}

TEST_F(HostToolTest, AWrongScenarioFileRunsNothingAndNamesEveryBadLine) {
  const std::string script = Write("bad.scenario",
                                   "{\"do\":\"send\",\"name\":\"never\"}\n"
                                   "{\"do\":\"lod\"}\n"
                                   "do idle\n"
                                   "{\"do\":\"load\",\"file\":\"/nonexistent/page.html\"}\n"
                                   "{\"do\":\"idle\"}\n");
  const HostRun run = Run({"--script", script});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "") << "the child never started";
  std::vector<std::string> lines;
  // Splits at newlines without adding an empty line for the last one: "a\nb\n" gives a and b.
  // Where no newline is left, substr takes the rest and start moves to the end, which stops the
  // loop.
  for (std::size_t start = 0; start < run.errors.size();) {
    const std::size_t end = run.errors.find('\n', start);
    lines.push_back(run.errors.substr(start, end - start));
    start = end == std::string::npos ? run.errors.size() : end + 1;
  }
  // Three bad lines and the closing remark. The assertion stops the test here, before lines that
  // do not exist are indexed.
  ASSERT_EQ(lines.size(), 4u) << run.errors;
  EXPECT_EQ(lines[0],
            "tessaly-host: " + script + ":2: unknown command \"lod\"; did you mean \"load\"?");
  // Only the beginning is compared, because what follows is the detail of the parse failure.
  EXPECT_TRUE(lines[1].starts_with("tessaly-host: " + script + ":3: not JSON: ")) << lines[1];
  EXPECT_EQ(lines[2], "tessaly-host: " + script +
                          ":4: cannot read /nonexistent/page.html: No such file or directory");
  EXPECT_EQ(lines[3], "nothing was run");
}

TEST_F(HostToolTest, AScenarioTypedOnStandardInputSkipsBadLinesAndNamesThem) {
  const HostRun run = Run({"--script", "-"},
                          "{\"do\":\"idle\"}\n"
                          "{\"do\":\"lod\"}\n"
                          "{\"do\":\"send\",\"name\":\"x\"}\r\n"
                          "{\"do\":\"idle\"}\n"
                          "{\"do\":\"close\",\"browser\":9}");
  EXPECT_EQ(run.status, 1) << "error events make the run fail";
  EXPECT_EQ(
      Summary(run.events),
      (std::vector<std::string>{R"(error stdin:2: unknown command "lod"; did you mean "load"?)",
                                "sent x []", "message echo:x []", "error browser 9 is not open",
                                R"(exit {"event":"exit","code":0})"}));
  ASSERT_EQ(run.events.size(), 5u);
  EXPECT_EQ(run.events[3].dump(),
            R"({"event":"error","message":"browser 9 is not open","file":"stdin","line":5})")
      << "an error while a line runs names the line";
}

TEST_F(HostToolTest, AWaitThatTimesOutNamesTheLineItWaitedFor) {
  const HostRun run = RunScript("{\"do\":\"send\",\"name\":\"hang\"}\n{\"do\":\"idle\"}\n",
                                {"--timeout", "150", "--text"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("! " + directory_.path().string() +
                            "/scenario.jsonl:2: error: timed out after 150 ms waiting for the "
                            "renderer to be idle\n"),
            std::string::npos)
      << run.output;
}

TEST_F(HostToolTest, TheExitStatusFollowsHowTheChildEnded) {
  // A child ended by signal n gives status 128 + n, here 128 + 9 = 137, and an exit code other
  // than 0 is passed on as it is. The last case shows the exception: the host killed the hung
  // child itself, so the event says 137 with killed, but the status is 1 for the timeout.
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
    // Exit events are collected in a list and compared with a list of one, so a second exit event
    // fails the test just as a missing one does.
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
  // The space in the name is there to check the URL, where it becomes %20. The content "query"
  // makes the fake renderer send the from-load query while it loads the page.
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
  // Index 5 is the main frame's loaded event; frame 2, just before it, is the inner document. The
  // size check above keeps this index valid.
  EXPECT_EQ(run.events[5].value("url", ""),
            "file://" + (directory_.path() / "my%20page.html").string());
}

TEST_F(HostToolTest, TextModeWritesOneReadableLinePerEvent) {
  const std::string page = Write("p.html", "<p>");
  const HostRun run = Run({page, "--external", "A", "--text"});
  EXPECT_EQ(run.status, 0) << run.output;
  // The summary ends in a duration that differs from run to run, so the expected text stops before
  // it and only the " ms" ending is checked.
  const std::string summary =
      "  summary: 0 queries sent, 0 answered, 0 failed, 0 cancelled, "
      "0 unanswered; 0 sessions released; 0 page errors; ";
  // Everything before this position is compared exactly further down. Without the summary there
  // would be no valid length for substr, hence the assertion.
  const std::size_t summaryAt = run.output.rfind(summary);
  ASSERT_NE(summaryAt, std::string::npos) << run.output;
  EXPECT_TRUE(run.output.ends_with(" ms\n")) << run.output;
  // One line of code per line of the text; the formatter would break after every piece of it.
  // clang-format off
  EXPECT_EQ(run.output.substr(0, summaryAt),
            "→ [1] initalize_info(settings {\"external\":[\"A\"]})\n"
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
  // JSON cannot write NaN or infinity, so both arguments are printed as null and an error event
  // tells how many were lost. That event makes the status 1, although the child itself exits with
  // 0.
  EXPECT_EQ(Summary(run.events),
            (std::vector<std::string>{
                "loaded 2", "loaded 1 main", "sent nan []", "message nan [null,null]",
                "error the arguments of nan held 2 number(s) without a JSON form (NaN or "
                "infinity), printed as null",
                R"(exit {"event":"exit","code":0})"}));
  EXPECT_EQ(run.events[1].value("url", ""), "file://" + page);
}

TEST_F(HostToolTest, CommandLineMistakesExitWith2AndSayWhy) {
  // A hint appears only where a known option is close: --tiemout gets one and --bogus does not.
  // Unreadable files are reported without the pointer to --help. In all four cases the message
  // goes to standard error and standard output stays empty.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "tessaly-host: unknown option --bogus\nTry 'tessaly-host --help'.\n"},
      {{"--tiemout", "5"},
       "tessaly-host: unknown option --tiemout; did you mean --timeout?\n"
       "Try 'tessaly-host --help'.\n"},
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
  // The page exists here, so that the missing configuration is the only mistake left to report.
  const HostRun noConfig = Run({Write("p.html", "<p>"), "--config", "/nonexistent/config.ini"});
  EXPECT_EQ(noConfig.status, 2);
  EXPECT_EQ(noConfig.errors,
            "tessaly-host: cannot read /nonexistent/config.ini: No such file or directory\n");
  // Help that was asked for is a success and goes to standard output, where the mistakes above
  // write nothing.
  const HostRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: tessaly-host PAGE.html")) << help.output;
  EXPECT_NE(help.output.find("Exit status:"), std::string::npos);
}

TEST_F(HostToolTest, AChildThatCannotStartIsAnErrorEvent) {
  // An empty script is a valid scenario, so the only thing that can fail in these runs is starting
  // the child.
  const std::string script = Write("s", "");
  // This file only has to exist: with it in place the search for the renderer succeeds and the
  // search for wine is reached.
  const std::string exe = Write("tessaly-child.exe", "");
  const std::string config = Write("config.ini", "[Log]\nLevel=1\n");
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string error;
  } cases[] = {
      {{"--child", "/nonexistent/renderer"},
       {},
       "cannot start /nonexistent/renderer: No such file or directory"},
      {{"--engine", "windows", "--child", "/nonexistent/tessaly-child.exe"},
       {},
       "cannot find the Windows renderer /nonexistent/tessaly-child.exe"},
      {{"--engine", "windows", "--child", "/nonexistent/tessaly-child.exe", "--config", config},
       {},
       "cannot find the Windows renderer /nonexistent/tessaly-child.exe"},
      {{"--engine", "windows", "--child", exe},
       {{"PATH", "/nonexistent"}},
       "cannot find wine on PATH (scripts/build-windows installs it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The case's own arguments come last and bring a second --child; the expected errors name that
    // one, so the later option wins. RunHost is called directly because Run has no parameter for
    // the environment.
    std::vector<std::string> args = {"--child", host_test::kFakeRenderer, "--script", script};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const HostRun run = test_support::RunHost(args, {}, c.environment);
    // The command line itself is in order, so this is status 1 with an event on standard output
    // and not status 2.
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.events.size(), 1u) << run.output;
    // The comparison covers all keys, so the error carries no file or line. Being the only event,
    // it also shows that no exit is printed for a child that did not start.
    EXPECT_EQ(run.events[0], (json{{"event", "error"}, {"message", c.error}}));
  }
}

TEST_F(HostToolTest, TheTranscriptNamesArgumentsPairsAnswersAndSumsUp) {
  // The five asks become requests 1 to 5 of context 7, and say makes the renderer send the message
  // it names. Request 2 fails, 3 stays open and 4 is cancelled. Request 1 was answered but is
  // cancelled before the answer reached the page, so it counts as cancelled and only request 5 as
  // answered: 1 + 1 + 2 + 1 = 5.
  const HostRun run = RunScript(
      "{\"do\":\"respond\",\"request\":\"ping\",\"response\":\"\\\"pong\\\"\"}\n"
      "{\"do\":\"respond\",\"request\":\"no\",\"success\":false,\"code\":403,\"message\":\"m\"}\n"
      "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"ping\"]}\n"
      "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"no\"]}\n"
      "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"slow\"]}\n"
      "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"gone\"]}\n"
      "{\"do\":\"send\",\"name\":\"say\",\"args\":[\"cefQueryCancelMsg\",[7,4]]}\n"
      "{\"do\":\"send\",\"name\":\"say\",\"args\":[\"cefQueryCancelMsg\",[7,1]]}\n"
      "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"ping\"]}\n"
      "{\"do\":\"send\",\"name\":\"say\",\"args\":[\"sessionReleased\",[2001,\"s\"]]}\n"
      "{\"do\":\"send\",\"name\":\"say\",\"args\":[\"OnBeforeNavigation\",[\"x\\u001b[2J\\u009b\"]]}\n"
      "{\"do\":\"send\",\"name\":\"say\",\"args\":[\"\\u001b]0;t\\u0007\",[]]}\n"
      "{\"do\":\"send\",\"name\":\"CallJs\",\"args\":[\"greet\",\"you\"]}\n"
      "{\"do\":\"send\",\"name\":\"TopParentWndShowWindowNotify\",\"args\":[false]}\n"
      "{\"do\":\"send\",\"name\":\"throw\",\"args\":[\"Error: boom\"]}\n"
      "{\"do\":\"idle\"}\n",
      {"--text"});
  EXPECT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> expected = {
      R"(← [1] cefQueryMsg(frame 5:0, main, context 7, request 1, "ping", once))",
      R"(→ [1] cefQueryMsg(context 7, request 1, success, "\"pong\"")  answers "ping" after )",
      R"(← [1] cefQueryMsg(frame 5:0, main, context 7, request 2, "no", once))",
      R"(→ [1] cefQueryMsg(context 7, request 2, failure, code 403, "m")  answers "no" after )",
      R"(← [1] cefQueryMsg(frame 5:0, main, context 7, request 4, "gone", once))",
      R"(← [1] cefQueryCancelMsg(context 7, request 4)  cancels "gone")",
      R"(← [1] cefQueryCancelMsg(context 7, request 1)  cancels "ping" (its answer had not reached the page: dropped))",
      R"(← [1] sessionReleased(session 2001, "s"))",
      R"(← [1] OnBeforeNavigation(url "x\u001b[2J\u009b"))",
      R"(← [1] \x1b]0;t\x07())",
      R"(→ [1] CallJs(function "greet", "you"))",
      R"(→ [1] TopParentWndShowWindowNotify(hidden))",
      R"(! [1] page error in frame 1: Error: boom at file:///p.html:3:7; stack: f@file:///p.html:3:7)",
      R"(  unanswered: [1] context 7, request 3, "slow", sent )",
      "  summary: 5 queries sent, 1 answered, 1 failed, 2 cancelled, 1 unanswered; 1 sessions "
      "released; 1 page errors; ",
  };
  for (const std::string& line : expected) {
    // The newline in front ties a piece to the start of a line. Pieces are looked for one by one,
    // so their order is not tested.
    EXPECT_NE(run.output.find("\n" + line), std::string::npos) << line << "\n" << run.output;
  }
  for (const char c : run.output) {
    // Without the cast, a signed char would make the bytes of the arrows negative: 0xE2 would be
    // -30 and count as a control character. The check sees single bytes, so U+009B, two bytes in
    // UTF-8, is covered only by the expected line above.
    EXPECT_FALSE(c != '\n' && static_cast<unsigned char>(c) < 0x20) << "a raw control character";
  }
}

TEST_F(HostToolTest, ExpectationsHoldOrFailTheRunWithTheirLineAndTheLastEvents) {
  const std::string ask = "{\"do\":\"send\",\"name\":\"ask\",\"args\":[\"hello\"]}\n";
  // The ask leaves a sent event and a message with seven arguments. Keys that match leaves out do
  // not matter, but a list has to match in full, so [5] fails. A regular expression may match a
  // part, as ^hel does in hello. The last case shows that absent also looks at events printed
  // before the expect line ran.
  const struct {
    std::string expect;
    int status;
    const char* outcome;
  } cases[] = {
      {R"({"do":"expect","match":{"event":"message","args":[5,0,true,7,1,"hello",false]}})", 0,
       "passed"},
      {R"({"do":"expect","match":{"name":"cefQueryMsg","args":[5,0,true,7,1,{"$regex":"^hel"},false]}})",
       0, "passed"},
      {R"({"do":"expect","match":{"event":"console"}})", 1, "failed"},
      {R"({"do":"expect","match":{"args":[5]}})", 1, "failed"},
      {R"({"do":"expect","match":{"event":"console"},"absent":true})", 0, "passed"},
      {R"({"do":"expect","match":{"event":"sent","name":"ask"},"absent":true})", 1, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    const HostRun run = RunScript(ask + c.expect + "\n{\"do\":\"send\",\"name\":\"after\"}\n",
                                  {"--timeout", "200"});
    EXPECT_EQ(run.status, c.status) << run.output;
    std::vector<json> outcomes;
    for (const json& event : run.events) {
      const std::string kind = event.value("event", "");
      if (kind == "passed" || kind == "failed") outcomes.push_back(event);
    }
    ASSERT_EQ(outcomes.size(), 1u) << run.output;
    EXPECT_EQ(outcomes[0].value("event", ""), c.outcome);
    EXPECT_EQ(outcomes[0].value("line", 0), 2);
    // The outcome repeats only the match part of the command, so it is compared with that and not
    // with the whole line.
    EXPECT_EQ(outcomes[0].at("expect"), json::parse(c.expect).at("match"));
    // The renderer's echo is named echo:after, so this text can come only from the host's own sent
    // event.
    const bool ranOn = run.output.find("\"name\":\"after\"") != std::string::npos;
    EXPECT_EQ(ranOn, c.status == 0) << "a failed expectation stops the scenario";
    if (c.status != 0) {
      // The events before the failure, the newest last.
      const auto failedAt = std::find(run.events.begin(), run.events.end(), outcomes[0]);
      // There has to be an event before the failure, or failedAt - 1 below would point outside the
      // list.
      ASSERT_NE(failedAt, run.events.begin());
      const json& last = outcomes[0].at("last");
      ASSERT_FALSE(last.empty());
      EXPECT_EQ(last.back(), *(failedAt - 1)) << last.dump();
    }
  }
}

TEST_F(HostToolTest, RegexExpectationsDecideOnAnythingAPagePrints) {
  // 100,003 characters that match only at the far end: a matcher that recurses for each character
  // would run out of stack.
  const std::string longLine = std::string(100000, 'a') + "end";
  std::string script =
      json{{"do", "send"}, {"name", "say"}, {"args", {"long", {longLine}}}}.dump() + "\n" +
      json{{"do", "send"}, {"name", "say"}, {"args", {"short", {std::string(28, 'a') + "!"}}}}
          .dump() +
      "\n{\"do\":\"idle\"}\n";
  for (const char* expression : {"^.*end", "^[^x]*end", "^(a|b)*end"}) {
    script +=
        json{{"do", "expect"}, {"match", {{"name", "long"}, {"args", {{{"$regex", expression}}}}}}}
            .dump() +
        "\n";
  }
  script +=
      R"({"do":"expect","match":{"name":"short","args":[{"$regex":"^(a+)+$"}]},"absent":true})";
  const HostRun run = RunScript(script, {"--timeout", "1000"});
  EXPECT_EQ(run.status, 0) << run.errors;
  std::vector<std::string> outcomes;
  for (const json& event : run.events) {
    const std::string kind = event.value("event", "");
    if (kind == "passed" || kind == "failed") outcomes.push_back(kind);
  }
  // Three matches on the long line and one absence on the short one.
  EXPECT_EQ(outcomes, std::vector<std::string>(4, "passed"));

  // The JSON holds the expression (a)\1, whose back-reference is refused when the file is read,
  // with status 2 like other bad lines. The message quotes it as JSON, so the backslash is doubled
  // there again.
  const std::string refused = Write("refused.scenario",
                                    "{\"do\":\"idle\"}\n"
                                    R"({"do":"expect","match":{"text":{"$regex":"(a)\\1"}}})");
  const HostRun bad = Run({"--script", refused});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "") << "the child never started";
  EXPECT_TRUE(bad.errors.starts_with("tessaly-host: " + refused +
                                     R"(:2: "$regex" "(a)\\1" is no regular expression: )"))
      << bad.errors;
}

TEST_F(HostToolTest, DeeplyNestedJsonFromAPageOrAScenarioCannotCrashTheHost) {
  // 200,000 characters, nested 100,000 levels deep, which would exhaust the stack of a parser that
  // calls itself for each level.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The fake renderer gives eval code back as its result, and the request text as a query.
  const std::string report = R"({"method":"external._OnDOMContentLoaded","params":)" + deep + "}";
  const std::string script = json{{"do", "eval"}, {"code", deep}}.dump() + "\n" +
                             json{{"do", "send"}, {"name", "ask"}, {"args", {report}}}.dump() +
                             "\n";
  const HostRun run = RunScript(script);
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto eval = std::find_if(run.events.begin(), run.events.end(), [](const json& event) {
    return event.value("event", "") == "eval";
  });
  // The output holds the nested text more than once, so only its first 400 characters go into the
  // failure message.
  ASSERT_NE(eval, run.events.end()) << run.output.substr(0, 400);
  EXPECT_EQ(eval->at("result"), deep) << "too deep to keep as JSON, so kept as its text";
  const HostRun text = RunScript(script, {"--text"});
  EXPECT_EQ(text.status, 0) << text.errors;
  // dump() gives the request as one escaped string, which is how the transcript has to show it
  // when it is not taken apart.
  EXPECT_NE(text.output.find(json(report).dump()), std::string::npos) << "the request, quoted";

  // In a scenario the same nesting is a mistake in the file: the line is refused, with status 2,
  // before anything runs. The limit in the message comes from kMaxJsonDepth, so the test follows
  // when that changes.
  const std::string line = R"({"do":"expect","match":{"args":)" + deep + "}}";
  const std::string scenario = Write("deep.scenario", "{\"do\":\"idle\"}\n" + line + "\n");
  const HostRun bad = Run({"--script", scenario});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.errors, "tessaly-host: " + scenario + ":2: the line nests deeper than " +
                            std::to_string(host_tool::kMaxJsonDepth) +
                            " levels\nnothing was run\n");
}

TEST_F(HostToolTest, APageErrorIsAnEventOfItsOwnAndFailsTheRunWhenAsked) {
  const std::string script =
      "{\"do\":\"send\",\"name\":\"throw\",\"args\":[\"TypeError: x\"]}\n"
      "{\"do\":\"idle\"}\n";
  const HostRun tolerated = RunScript(script);
  EXPECT_EQ(tolerated.status, 0) << tolerated.output;
  ASSERT_GE(tolerated.events.size(), 2u);
  // Index 1 comes right after the sent event of throw. A page error is its own kind of event, not
  // an error, which is why the run above still ends with 0.
  EXPECT_EQ(tolerated.events[1].dump(),
            R"({"event":"page-error","browser":1,"frame":"1","message":"TypeError: x",)"
            R"("url":"file:///p.html","line":3,"column":7,"stack":"f@file:///p.html:3:7"})");
  const HostRun failed = RunScript(script, {"--fail-on-page-error"});
  EXPECT_EQ(failed.status, 1);
  // The verdict is the last event, because only at the end is it certain that no expectation
  // matched the page error.
  EXPECT_EQ(
      Summary(failed.events).back(),
      "error 1 page error(s) that no expectation matched, and --fail-on-page-error makes them "
      "fail the run");
}

TEST_F(HostToolTest, EndingSignalsEndTheChildAndTheHostSaysHowTheRunWent) {
  // The status names the signal the host received: 143, 129 and 130. The child is ended with
  // SIGTERM whichever one it was, so its exit event reads 143 in the SIGHUP case too.
  const struct {
    int signal;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {SIGTERM, {}, 128 + SIGTERM},
      {SIGHUP, {}, 128 + SIGHUP},
      {SIGINT, {"--text"}, 128 + SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    std::vector<std::string> args = {"--child", host_test::kFakeRenderer, "--script", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test_support::HostProcess host(args);
    ASSERT_TRUE(host.started());
    // Nothing answers waits, so the query is still open when the signal comes and has to be listed
    // as unanswered.
    ASSERT_TRUE(host.Send({{"do", "send"}, {"name", "ask"}, {"args", {"waits"}}}));
    // Text lines are no JSON events: the query's own line is looked for in the output instead.
    ASSERT_TRUE(host.WaitForEvent(
        [&host](const json& event) {
          return event.is_discarded()
                     ? host.output().find("← [1] cefQueryMsg(") != std::string::npos
                     : event.value("name", "") == "cefQueryMsg";
        },
        std::chrono::seconds(10)));
    kill(host.pid(), c.signal);
    EXPECT_EQ(host.WaitForExit(std::chrono::seconds(10)), c.status);
    // No extra arguments means JSON output, where the last line is the exit event. The other case
    // runs with --text and is checked by its lines.
    if (c.args.empty()) {
      ASSERT_FALSE(host.events().empty());
      EXPECT_EQ(host.events().back().dump(),
                R"({"event":"exit","code":143,"signal":15,"killed":true})");
    } else {
      EXPECT_NE(host.output().find("  exit: signal 15 (Terminated), sent by the host\n"),
                std::string::npos)
          << host.output();
      EXPECT_NE(host.output().find("  unanswered: [1] context 7, request 1, \"waits\""),
                std::string::npos)
          << host.output();
      EXPECT_NE(host.output().find("  summary: 1 queries sent, "), std::string::npos);
    }
  }
}

}  // namespace
