/*
 * Carries out scenario steps through the renderer driver and judges them by the events the printer
 * has collected. Both ways in, a whole scenario or typed lines, hand one step at a time to the
 * private Run, whose false result ends the run. The printer's event list is what the parts share:
 * expectations search it, and the frame directory and the open queries are brought up to date from
 * it before they are asked. Outcomes are recorded for the report and failures also go to the
 * printer, while patterns that held are kept for UnexpectedPageErrors.
 */
#include "scenario_runner.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "browser_process/query_message.h"
#include "event_format.h"
#include "event_pattern.h"
#include "page_actions.h"
#include "router/query_messages.h"

namespace host_tool {
namespace {

// A request as a failure message names it: the DOM-ready report's carries a whole document.
std::string ShortRequest(const std::string& text) {
  // Counted in bytes before quoting: a text of 60 is shown whole, one of 61 loses its last byte
  // and gets the ellipsis after the closing quote.
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown) return JsonText(Json(text));
  return JsonText(Json(text.substr(0, kShown))) + "…";
}

}  // namespace

void ScenarioRunner::Run(const Scenario& scenario) {
  for (auto step = scenario.steps.begin(); step != scenario.steps.end(); ++step) {
    printer_.SetPlace(step->place);
    const bool goesOn = Run(*step);
    printer_.SetPlace({});
    if (goesOn) continue;
    // Goes on with the same iterator, from the step after the one that ended the run. Expectations
    // left over are reported as skipped, also after a "quit"; other kinds leave no entry.
    for (++step; step != scenario.steps.end(); ++step) {
      if (step->command.kind != CommandKind::kExpect) continue;
      ReportCase skipped{step->place.Text(), step->place.file};
      skipped.outcome = ReportCase::Outcome::kSkipped;
      skipped.message = "the run stopped before this line";
      lineResults_.push_back(std::move(skipped));
    }
    // Needed because `step` is now at the end, and the outer loop's increment would move it past
    // that.
    return;
  }
}

void ScenarioRunner::RunAsTyped(LineReader& lines) {
  int lineNumber = 0;
  while (!driver_.ChildEnded()) {
    // Lines already read are used up before the wait below; otherwise one of them could sit in the
    // reader while `poll` blocks for new input.
    if (std::optional<std::string> text = lines.TakeLine()) {
      std::string error;
      // Read afresh for each typed line: the files may change while the person types.
      ServedFolders served;
      const std::optional<ScenarioStep> step =
          ReadScenarioStep(*text, ScenarioPlace{"stdin", ++lineNumber}, ".", served, &error);
      if (!error.empty()) printer_.PrintError(error);
      if (!step) continue;
      printer_.SetPlace(step->place);
      const bool goesOn = Run(*step);
      printer_.SetPlace({});
      if (!goesOn) return;
      continue;
    }
    if (lines.AtEnd()) {
      if (lines.error() != 0) {
        printer_.PrintError(std::string("cannot read the scenario: ") +
                            std::strerror(lines.error()));
      }
      return;
    }
    pollfd sources[] = {{lines.fd(), POLLIN, 0},
                        {driver_.ChannelFd(), POLLIN, 0},
                        {driver_.SourceFd(), POLLIN, 0}};
    // A negative descriptor is one poll leaves out.
    if (poll(sources, 3, -1) < 0) {
      if (errno == EINTR) continue;
      printer_.PrintError(std::string("cannot wait for the scenario: ") + std::strerror(errno));
      return;
    }
    // Any flag counts, not just POLLIN, since `poll` also reports a hangup or an error that was
    // not asked for. Taking the renderer's output here keeps events coming while nobody types.
    if (sources[1].revents != 0 || sources[2].revents != 0) driver_.TakeAvailable();
    if (sources[0].revents != 0) lines.ReadMore();
  }
}

bool ScenarioRunner::Run(const ScenarioStep& step) {
  const Command& command = step.command;
  // RecordLine measures the step's time from here, so it must be set before the step does
  // anything.
  lineStart_ = std::chrono::steady_clock::now();
  switch (command.kind) {
    case CommandKind::kOpen: driver_.Open(command.browser); break;
    case CommandKind::kLoad:
      if (command.served) {
        // The folder's files are added before the load, so that they are known when the page asks
        // for them.
        for (const ServedFile& file : *command.served) driver_.AddResource(file.url, file.content);
      }
      driver_.Load(command.browser, command.url, command.html);
      break;
    case CommandKind::kResource: driver_.AddResource(command.url, command.html); break;
    case CommandKind::kSend:
      driver_.SendMessage(command.browser, command.name, command.args);
      break;
    case CommandKind::kEval: {
      const std::optional<std::string> frame = FrameOf(step);
      if (!frame) return false;
      const std::optional<browser_process::EvalOutcome> outcome =
          driver_.Eval(command.browser, *frame, command.code);
      // Fails when the two flags are equal: code that ran well (true) though it must throw (true),
      // or code that threw (false) though it must not (false). Without an outcome the line is not
      // failed, and the test at the end decides whether the run goes on.
      if (outcome && outcome->ok == command.throws) {
        FailLine(step, outcome->ok ? "the code did not throw, and the line says it must"
                                   : "the code threw " + outcome->text);
        return false;
      }
      break;
    }
    case CommandKind::kRespond: driver_.Respond(command.request, command.answer); break;
    case CommandKind::kAnswer:
      if (!Answer(step)) return false;
      break;
    case CommandKind::kIdle: driver_.Idle(); break;
    case CommandKind::kGc: driver_.CollectGarbage(); break;
    case CommandKind::kClose:
      driver_.Close(command.browser);
      frames_.Forget(command.browser);
      break;
    case CommandKind::kQuit: driver_.Quit(); return false;
    case CommandKind::kExpect:
      if (!Expect(step)) return false;
      break;
    case CommandKind::kClick:
    case CommandKind::kFill:
    case CommandKind::kSubmit:
      if (!Act(step)) return false;
      break;
    case CommandKind::kScreenshot:
      if (!Screenshot(step)) return false;
      break;
  }
  // Even a step that passed ends the run if the child has ended meanwhile.
  return !driver_.ChildEnded();
}

bool ScenarioRunner::Expect(const ScenarioStep& step) {
  const Command& command = step.command;
  const std::vector<Json>& events = printer_.events();
  // Lives across the calls of `found`, so that a wait tests an event once and goes on with those
  // added since. On a match it stays at that event's index, which the message below counts from 1:
  // index 4 is "event 5".
  std::size_t checked = 0;
  // Events seen before the expectation count: a load waits until the page has loaded, and what
  // the page did meanwhile is what a scenario checks.
  const auto found = [&] {
    for (; checked < events.size(); ++checked) {
      if (MatchesPattern(events[checked], command.pattern)) return true;
    }
    return false;
  };
  Expectation expectation{step.place, command.pattern, command.absent, false, {}, {}};
  // An "absent" line judges the events held at this moment and does not wait for more.
  if (command.absent) {
    expectation.held = !found();
    if (!expectation.held) {
      expectation.why = "event " + std::to_string(checked + 1) + " of the run matched it";
    }
  } else {
    const int timeoutMs = command.timeoutMs.value_or(timeoutMs_);
    switch (driver_.WaitFor(found, timeoutMs)) {
      case browser_process::WaitResult::kDone: expectation.held = true; break;
      case browser_process::WaitResult::kTimedOut:
        expectation.why = "none came within " + std::to_string(timeoutMs) + " ms";
        break;
      case browser_process::WaitResult::kChildEnded:
        expectation.why = "none came before the renderer ended";
        break;
    }
  }
  // An "absent" pattern that held matched no event, so it has no page error to excuse.
  if (expectation.held && !command.absent) heldPatterns_.push_back(command.pattern);
  if (!expectation.held) expectation.last = LastEvents();
  RecordLine(step, expectation.held, expectation.why, expectation.last);
  printer_.PrintExpectation(expectation);
  return expectation.held;
}

bool ScenarioRunner::Answer(const ScenarioStep& step) {
  const Command& command = step.command;
  std::vector<OpenQuery> matching;
  // Works out `matching` anew at each call, so that after a successful wait it holds the queries
  // open at the last look. A failed wait gives, for example: no open query has a request like
  // "save" within 2000 ms; open: "load".
  const auto found = [&] {
    openQueries_.Follow(printer_.events());
    matching = openQueries_.Matching(command.requestPattern);
    return !matching.empty();
  };
  driver_.TakeAvailable();
  const int timeoutMs = command.timeoutMs.value_or(timeoutMs_);
  const browser_process::WaitResult waited = driver_.WaitFor(found, timeoutMs);
  if (waited != browser_process::WaitResult::kDone) {
    std::string why = "no open query has a request like " + JsonText(command.requestPattern);
    why += waited == browser_process::WaitResult::kTimedOut
               ? " within " + std::to_string(timeoutMs) + " ms"
               : " before the renderer ended";
    if (!openQueries_.open().empty()) {
      why += "; open:";
      for (const OpenQuery& query : openQueries_.open()) why += " " + ShortRequest(query.text);
    }
    FailLine(step, why);
    return false;
  }
  // The matching queries get the same answer. It is built as a query message from the ids in the
  // events, unlike "respond", which leaves that to the driver.
  for (const OpenQuery& query : matching) {
    const browser_process::Query ids{query.context, query.request, query.text};
    driver_.SendMessage(query.browser, kDefaultQueryMessageName,
                        browser_process::AnswerArguments(ids, command.answer));
  }
  return true;
}

bool ScenarioRunner::Act(const ScenarioStep& step) {
  const Command& command = step.command;
  const std::optional<std::string> frame = FrameOf(step);
  if (!frame) return false;
  const std::optional<browser_process::EvalOutcome> outcome =
      driver_.Eval(command.browser, *frame, ActionScript(command));
  // No outcome is not a failure of the line: the run goes on unless the child has ended.
  if (!outcome) return !driver_.ChildEnded();
  std::optional<std::string> problem =
      outcome->ok ? ActionProblem(command, *frame, outcome->text)
                  : "the page threw " + outcome->text + " (is the selector CSS?)";
  if (!problem) return true;
  FailLine(step, *problem);
  return false;
}

bool ScenarioRunner::Screenshot(const ScenarioStep& step) {
  const std::optional<std::string> problem =
      driver_.Screenshot(step.command.browser, *step.command.file);
  // Three results are told apart: no value leaves the decision to whether the child lives, an
  // empty string is success, and a text is the problem to report.
  if (!problem) return !driver_.ChildEnded();
  if (problem->empty()) return true;
  FailLine(step, *problem);
  return false;
}

std::optional<std::string> ScenarioRunner::FrameOf(const ScenarioStep& step) {
  const Command& command = step.command;
  // Waiting output is taken in first, then the directory follows the events, so that the name is
  // resolved against the frames known by now.
  driver_.TakeAvailable();
  frames_.Follow(printer_.events());
  std::string error;
  std::optional<std::string> frame =
      frames_.Resolve(command.browser, command.frame, command.frameUrl, &error);
  if (!frame) FailLine(step, error);
  return frame;
}

void ScenarioRunner::FailLine(const ScenarioStep& step, const std::string& why) {
  // Taken once, so that the report and the printed failure show the same events.
  const std::vector<Json> last = LastEvents();
  RecordLine(step, false, why, last);
  printer_.PrintLineFailure(step.place, step.command.written, why, last);
}

void ScenarioRunner::RecordLine(const ScenarioStep& step, bool passed, const std::string& why,
                                const std::vector<Json>& last) {
  ReportCase line{step.place.Text(), step.place.file};
  line.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - lineStart_).count();
  if (!passed) {
    line.outcome = ReportCase::Outcome::kFailed;
    line.message = why;
    line.detail = JsonText(step.command.written) + "\nlast events:\n";
    for (const Json& event : last) line.detail += JsonText(event) + "\n";
  }
  lineResults_.push_back(std::move(line));
}

// Tests against the patterns of the whole run, so the order does not matter: an expectation that
// held excuses matching errors from before and after it, and one pattern can excuse several.
std::vector<Json> ScenarioRunner::UnexpectedPageErrors() const {
  std::vector<Json> unexpected;
  for (const Json& event : printer_.events()) {
    if (event.value("event", "") != "page-error") continue;
    const bool expected =
        std::any_of(heldPatterns_.begin(), heldPatterns_.end(),
                    [&](const Json& pattern) { return MatchesPattern(event, pattern); });
    if (!expected) unexpected.push_back(event);
  }
  return unexpected;
}

std::vector<Json> ScenarioRunner::LastEvents() const {
  const std::vector<Json>& events = printer_.events();
  // With 12 events the last 5 are copied, from index 7 on; with 2, both.
  const std::size_t shown = std::min(events.size(), kEventsShown);
  return {events.end() - static_cast<std::ptrdiff_t>(shown), events.end()};
}

}  // namespace host_tool
