// The driver against the fake renderer: start, messages both ways, query answers, loads,
// evals, idle, and every way the child can end.
#include "browser_process/renderer_driver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "fake_child.h"

namespace {

using browser_process::Event;
using browser_process::EventKind;
using browser_process::RendererDriver;
using host_test::Ints;
using host_test::Strings;

// Runs a RendererDriver against the fake renderer as a real child process and checks return
// values, events and exit status. A test gets its driver from Start, whose callback appends to
// events_, then reads that log through Taken and MessageNames. Replies come back asynchronously,
// so a test calls Idle, or another call that waits, before it looks at what the child sent. The
// log covers the whole test: a second driver adds to the same events_ unless the test clears it.
class DriverTest : public ::testing::Test {
 protected:
  // Null when the start fails, with the reason in error_. The callback captures the fixture, so
  // the driver must not outlive it; the tests keep their drivers in locals, which go first.
  std::unique_ptr<RendererDriver> Start(std::vector<std::string> extraArgs = {},
                                        int timeoutMs = 5000) {
    browser_process::DriverOptions options;
    options.child = {host_test::kFakeRenderer, std::move(extraArgs)};
    options.timeoutMs = timeoutMs;
    std::unique_ptr<RendererDriver> driver = RendererDriver::Start(
        options, [this](const Event& event) { events_.push_back(event); }, &error_);
    return driver;
  }

  // Returns copies in order of arrival. An element used straight from the call, as in
  // Taken(kind)[0], lives only to the end of that statement, so tests that need it longer keep the
  // vector.
  std::vector<Event> Taken(EventKind kind) {
    std::vector<Event> matching;
    for (const Event& event : events_) {
      if (event.kind == kind) matching.push_back(event);
    }
    return matching;
  }

  // Sent and received messages share one list, so a test can check their relative order. The
  // host's own carry a "sent " prefix: sending hello gives "sent hello", then "echo:hello" once
  // the fake has replied.
  std::vector<std::string> MessageNames() {
    std::vector<std::string> names;
    for (const Event& event : events_) {
      if (event.kind == EventKind::kMessage || event.kind == EventKind::kSent) {
        names.push_back((event.kind == EventKind::kSent ? "sent " : "") + event.name.ToString());
      }
    }
    return names;
  }

  std::vector<Event> events_;
  std::string error_;
};

TEST_F(DriverTest, MessagesTravelBothWaysAndAreReportedInOrder) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  CefRefPtr<CefListValue> args = Strings({"a"});
  args->SetInt(1, 2);
  ASSERT_TRUE(driver->SendMessage(1, "hello", args));
  // Null arguments are allowed and arrive as an empty list, which the size check on the second
  // echo shows.
  ASSERT_TRUE(driver->SendMessage(2, "again", nullptr));
  // The fake handles frames in order, so its answer to the idle request comes after both echoes;
  // without this wait the echoes might not be in the log yet.
  ASSERT_TRUE(driver->Idle());

  EXPECT_EQ(MessageNames(),
            (std::vector<std::string>{"sent hello", "sent again", "echo:hello", "echo:again"}));
  const std::vector<Event> messages = Taken(EventKind::kMessage);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].browser, 1);
  EXPECT_EQ(messages[0].args->GetString(0).ToString(), "a");
  EXPECT_EQ(messages[0].args->GetInt(1), 2);
  EXPECT_EQ(messages[1].browser, 2);
  EXPECT_EQ(messages[1].args->GetSize(), 0u);

  const browser_process::ChildExit exit = driver->Quit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_FALSE(exit.beforeQuit);
  EXPECT_FALSE(exit.killed);
  ASSERT_EQ(Taken(EventKind::kExit).size(), 1u);
  EXPECT_TRUE(Taken(EventKind::kError).empty());
}

TEST_F(DriverTest, QueriesAreAnsweredByTheirRuleAndOthersStayUnanswered) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  browser_process::QueryAnswer pong;
  pong.response = "pong";
  driver->Respond("ping", pong);
  browser_process::QueryAnswer refusal;
  refusal.success = false;
  refusal.code = -3;
  refusal.message = "no";
  driver->Respond("refuse", refusal);

  // The fake numbers its queries from 1, so ping is request 1, refuse is 2 and unknown is 3. No
  // rule matches the third, and it must add neither an answer nor an error form.
  for (const char* request : {"ping", "refuse", "unknown"}) {
    ASSERT_TRUE(driver->SendMessage(1, "ask", Strings({request})));
  }
  // The answers go out after the idle request, so their echoes come behind the first idle reply.
  // One round trip would therefore not be enough for the echo count at the end of this test.
  ASSERT_TRUE(driver->Idle());

  const std::vector<Event> answers = Taken(EventKind::kSent);
  ASSERT_EQ(answers.size(), 5u) << "three asks and two answers";
  // Entries 0 to 2 are the asks, so 3 answers ping and 4 answers refuse. Slot 3 depends on the
  // form: the response text in a success, the error code in a failure, which has its message in
  // slot 4.
  const CefListValue& success = *answers[3].args;
  EXPECT_EQ(answers[3].name.ToString(), "cefQueryMsg");
  ASSERT_EQ(success.GetSize(), 4u);
  EXPECT_EQ(success.GetInt(0), 7) << "the context id of the query";
  EXPECT_EQ(success.GetInt(1), 1) << "the request id of the query";
  EXPECT_TRUE(success.GetBool(2));
  EXPECT_EQ(success.GetString(3).ToString(), "pong");
  const CefListValue& failure = *answers[4].args;
  ASSERT_EQ(failure.GetSize(), 5u);
  EXPECT_EQ(failure.GetInt(1), 2);
  EXPECT_FALSE(failure.GetBool(2));
  EXPECT_EQ(failure.GetInt(3), -3);
  EXPECT_EQ(failure.GetString(4).ToString(), "no");
  EXPECT_EQ(driver->answeredQueries(), 2u);

  // Idle waited until the renderer had taken in both answers, which it echoes.
  std::vector<std::string> names = MessageNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "echo:cefQueryMsg"), 2);
}

TEST_F(DriverTest, LoadEndsWithTheMainFrameOrTheCancelAndSettlesAnswersGivenMeanwhile) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  browser_process::QueryAnswer answer;
  answer.response = "ok";
  driver->Respond(browser_process::RespondRules::kAnyRequest, answer);

  // For the page "query" the fake sends a query, then the sub-frame's load, then the main frame's,
  // without waiting for an answer. The echo of the answer thus follows the main frame's report,
  // and Load has to keep reading past that report.
  EXPECT_EQ(driver->Load(1, "http://a.test/", "query"), browser_process::LoadOutcome::kLoaded);
  const std::vector<Event> loaded = Taken(EventKind::kLoaded);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_FALSE(loaded[0].main);
  EXPECT_TRUE(loaded[1].main);
  EXPECT_EQ(loaded[1].frame, "1");
  EXPECT_EQ(loaded[1].url, "http://a.test/");
  std::vector<std::string> names = MessageNames();
  EXPECT_EQ(names.back(), "echo:cefQueryMsg")
      << "the answer to the page's query reached the renderer before Load returned";

  // A cancelled page reports no loaded frames at all, so the cancel alone must end the wait.
  EXPECT_EQ(driver->Load(2, "http://b.test/", "cancel"), browser_process::LoadOutcome::kCancelled);
  const std::vector<Event> cancelled = Taken(EventKind::kCancelled);
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].browser, 2);
  EXPECT_EQ(cancelled[0].url, "http://b.test/");
}

TEST_F(DriverTest, EvalGivesTheResultOrTheException) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  const std::optional<browser_process::EvalOutcome> result = driver->Eval(1, "main", "[1,2]");
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok);
  EXPECT_EQ(result->text, "[1,2]");
  // A throw in the page is still a result: the optional is filled and ok is false. The fake strips
  // the six characters of "throw ", which leaves "boom".
  const std::optional<browser_process::EvalOutcome> thrown = driver->Eval(1, "4", "throw boom");
  ASSERT_TRUE(thrown);
  EXPECT_FALSE(thrown->ok);
  EXPECT_EQ(thrown->text, "boom");

  const std::vector<Event> evals = Taken(EventKind::kEval);
  ASSERT_EQ(evals.size(), 2u);
  // The fake's result frame holds only an id, the flag and the text, so the frame name in the
  // event must come from the driver's own record of the call.
  EXPECT_EQ(evals[1].frame, "4");
  EXPECT_FALSE(evals[1].ok);
}

TEST_F(DriverTest, ConsoleDebugAndErrorsFromTheRendererBecomeEvents) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  ASSERT_TRUE(driver->SendMessage(3, "report", nullptr));
  ASSERT_TRUE(driver->Idle());
  const std::vector<Event> console = Taken(EventKind::kConsole);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].browser, 3);
  EXPECT_EQ(console[0].level, "warn");
  EXPECT_EQ(console[0].text, "careful");
  ASSERT_EQ(Taken(EventKind::kDebug).size(), 1u);
  EXPECT_EQ(Taken(EventKind::kDebug)[0].text, "a trace\n");
  ASSERT_EQ(Taken(EventKind::kError).size(), 1u);
  // Errors the renderer reports have the same event kind as the driver's own, such as a timeout,
  // so a count of kError covers both.
  EXPECT_EQ(Taken(EventKind::kError)[0].text, "no resource for http://missing/");
}

TEST_F(DriverTest, MalformedFramesAreDroppedAndTheFramesAfterThemArrive) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  ASSERT_TRUE(driver->SendMessage(1, "garbage", nullptr));
  ASSERT_TRUE(driver->Idle());
  // This message was written after both bad frames, so its arrival shows that the driver found the
  // next frame boundary again.
  EXPECT_EQ(MessageNames().back(), "after-garbage");
  EXPECT_TRUE(Taken(EventKind::kConsole).empty()) << "the console frame had a string browser";
  EXPECT_EQ(driver->Quit().code, 0);
}

// Arguments `levels` deep, the argument list itself counting as one.
CefRefPtr<CefListValue> Nested(int levels) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Wraps from the inside out: Nested(1) is an empty list, and Nested(3) runs the loop twice and
  // gives [[[]]].
  for (int level = 1; level < levels; ++level) {
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    outer->SetList(0, list);
    list = outer;
  }
  return list;
}

TEST_F(DriverTest, ArgumentsAsDeepAsAFrameAllowsArriveAndDeeperOnesAreAnErrorNotAnEnd) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  // The message frame puts the arguments inside a list of its own, beside the browser and the
  // name. 64 levels thus become 65 and are refused, while 63 become 64 and pass.
  EXPECT_FALSE(driver->SendMessage(1, "deep", Nested(64)));
  ASSERT_EQ(Taken(EventKind::kError).size(), 1u);
  EXPECT_EQ(Taken(EventKind::kError)[0].text,
            "not sent: the values nest too deeply or are too large for a frame");
  EXPECT_TRUE(driver->SendMessage(1, "deep", Nested(63)));
  ASSERT_TRUE(driver->Idle());
  // The refused message leaves no "sent" entry, only the error.
  EXPECT_EQ(MessageNames(), (std::vector<std::string>{"sent deep", "echo:deep"}));
  EXPECT_FALSE(driver->ChildEnded());
}

TEST_F(DriverTest, ACrashIsReportedWithItsSignalAndLaterCallsFailAtOnce) {
  std::unique_ptr<RendererDriver> driver = Start();
  ASSERT_TRUE(driver) << error_;
  ASSERT_TRUE(driver->SendMessage(1, "crash", Ints({SIGKILL})));
  EXPECT_FALSE(driver->Idle());
  ASSERT_TRUE(driver->ChildEnded());
  const std::vector<Event> exits = Taken(EventKind::kExit);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].signal, SIGKILL);
  // A death by signal also gets a code in the shell's manner: SIGKILL is 9, so 137. killed stays
  // false because the driver did not send the signal.
  EXPECT_EQ(exits[0].code, 128 + SIGKILL);
  EXPECT_FALSE(exits[0].killed);

  EXPECT_FALSE(driver->SendMessage(1, "hello", nullptr));
  EXPECT_EQ(driver->Load(1, "http://a.test/", ""), browser_process::LoadOutcome::kFailed);
  const browser_process::ChildExit exit = driver->Quit();
  EXPECT_TRUE(exit.beforeQuit);
  EXPECT_EQ(Taken(EventKind::kExit).size(), 1u) << "the end is reported once";
}

TEST_F(DriverTest, AChildThatExitsByItselfGivesItsCode) {
  std::unique_ptr<RendererDriver> driver = Start({"--fake-quit-code=3"});
  ASSERT_TRUE(driver) << error_;
  EXPECT_EQ(driver->Quit().code, 3);

  std::unique_ptr<RendererDriver> early = Start();
  ASSERT_TRUE(early) << error_;
  // Code 0 is also what a normal quit gives, so beforeQuit is the only thing here that tells the
  // two apart.
  ASSERT_TRUE(early->SendMessage(1, "exit", Ints({0})));
  EXPECT_FALSE(early->Idle());
  const browser_process::ChildExit exit = early->Quit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_TRUE(exit.beforeQuit);
}

// A program the renderer started may keep the renderer's end of the channel open after it (the
// Windows renderer under Wine cannot keep it from them): the renderer's end is still seen when
// it comes, not when the wait runs out.
TEST_F(DriverTest, AChildThatEndsWhileAnotherProcessHoldsItsChannelIsSeenToEnd) {
  std::unique_ptr<RendererDriver> driver = Start({}, 5000);
  ASSERT_TRUE(driver) << error_;
  ASSERT_TRUE(driver->SendMessage(1, "hold-channel", nullptr));
  ASSERT_TRUE(driver->Idle());
  const std::vector<Event> holders = Taken(EventKind::kMessage);
  ASSERT_EQ(holders.size(), 1u);
  const pid_t holder = holders[0].args->GetInt(0);
  ASSERT_GT(holder, 0);

  // The echo is written before the exit, so the driver must still drain the channel after it
  // learns that the child is gone.
  ASSERT_TRUE(driver->SendMessage(1, "hello", nullptr));
  ASSERT_TRUE(driver->SendMessage(1, "exit", Ints({4})));
  EXPECT_FALSE(driver->Idle());
  EXPECT_TRUE(driver->ChildEnded());
  // No error means that the wait did not time out. The streamed text is evaluated only when the
  // check fails, so indexing the empty vector does no harm on success.
  EXPECT_TRUE(Taken(EventKind::kError).empty()) << Taken(EventKind::kError)[0].text;
  EXPECT_EQ(MessageNames().back(), "echo:hello") << "what it sent before it ended arrives";
  EXPECT_EQ(driver->Quit().code, 4);
  // The holder is the fake's child, not the driver's, and it pauses forever, so the test has to
  // end it itself.
  kill(holder, SIGKILL);
}

TEST_F(DriverTest, AHangingChildTimesOutWithAnErrorAndIsKilledOnQuit) {
  // The timeout is short because the test waits it out twice, once in Idle and once in Quit.
  std::unique_ptr<RendererDriver> driver = Start({}, 200);
  ASSERT_TRUE(driver) << error_;
  ASSERT_TRUE(driver->SendMessage(1, "hang", nullptr));
  EXPECT_FALSE(driver->Idle());
  ASSERT_EQ(Taken(EventKind::kError).size(), 1u);
  EXPECT_EQ(Taken(EventKind::kError)[0].text,
            "timed out after 200 ms waiting for the renderer to be idle");
  // A timeout fails the call but leaves the child running; only Quit kills it.
  EXPECT_FALSE(driver->ChildEnded());

  const browser_process::ChildExit exit = driver->Quit();
  EXPECT_TRUE(exit.killed);
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_EQ(Taken(EventKind::kError).size(), 2u) << "the quit timed out too";
}

TEST_F(DriverTest, AChildThatNeverGetsReadyIsAnError) {
  // With this flag the fake ignores even the quit request, so nothing but a kill ends it.
  EXPECT_EQ(Start({"--fake-silent"}, 200), nullptr);
  EXPECT_EQ(error_, "the renderer was not ready within 200 ms");
  // The callback gets the exit although Start returns no driver, so the failed start does not
  // leave the child behind.
  ASSERT_EQ(Taken(EventKind::kExit).size(), 1u);
  EXPECT_TRUE(Taken(EventKind::kExit)[0].killed);

  events_.clear();
  browser_process::DriverOptions missing;
  missing.child.childPath = "/nonexistent/renderer";
  // A program that cannot be run must fail in Start itself, with its path in the error.
  EXPECT_EQ(RendererDriver::Start(missing, nullptr, &error_), nullptr);
  EXPECT_NE(error_.find("cannot start /nonexistent/renderer"), std::string::npos) << error_;
}

}  // namespace
