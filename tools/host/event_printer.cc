/*
 * Writes events and scenario outcomes to one stream, as JSON or as readable text depending on
 * text_. Print is the path for events: it builds the JSON object in either mode, writes the line,
 * then stores the object in events_. PrintError goes through Print, while expectations and line
 * failures are written directly and not stored. Readable lines pass through VisibleText, and
 * errors_ grows with each error event and each failure.
 */
#include "event_printer.h"

#include "event_format.h"

namespace host_tool {

void EventPrinter::Print(const browser_process::Event& event) {
  int nonFinite = 0;
  Json object = EventObject(event, nonFinite);
  // An error while a scenario line runs names the line: in JSON as members of its own, so the
  // message stays what it was.
  const bool placed = event.kind == browser_process::EventKind::kError && place_.line > 0;
  if (placed) {
    object["file"] = place_.file;
    object["line"] = place_.line;
  }
  if (text_) {
    // Line is called even when a placed error's own wording replaces its result, so in text mode
    // the transcript is given each event.
    const std::string line = transcript_.Line(event, nonFinite);
    WriteLine(VisibleText(placed ? "! " + place_.Text() + ": error: " + event.text : line));
  } else {
    WriteLine(JsonText(object));
  }
  events_.push_back(std::move(object));
  if (event.kind == browser_process::EventKind::kError) ++errors_;
  // PrintError calls Print again, but with an error event, whose object takes no arguments, so
  // this goes one level deep. A number printed as null therefore also counts as an error, and its
  // report follows the event itself.
  if (nonFinite > 0) {
    PrintError("the arguments of " + event.name.ToString() + " held " + std::to_string(nonFinite) +
               " number(s) without a JSON form (NaN or infinity), printed as null");
  }
}

void EventPrinter::PrintError(std::string message) {
  browser_process::Event event(browser_process::EventKind::kError);
  event.text = std::move(message);
  Print(event);
}

void EventPrinter::PrintExpectation(const Expectation& expectation) {
  if (!expectation.held) ++errors_;
  const std::string what =
      (expectation.absent ? "no event like " : "an event like ") + JsonText(expectation.pattern);
  if (!text_) {
    Json json = {{"event", expectation.held ? "passed" : "failed"},
                 {"file", expectation.place.file},
                 {"line", expectation.place.line},
                 {"expect", expectation.pattern},
                 {"absent", expectation.absent}};
    // "why" and "last" are written only for a failure; a "passed" event has neither member.
    if (!expectation.held) {
      json["why"] = expectation.why;
      json["last"] = expectation.last;
    }
    WriteLine(JsonText(json));
    return;
  }
  if (expectation.held) {
    WriteLine(VisibleText("✓ " + expectation.place.Text() + ": " + what));
    return;
  }
  WriteLine(
      VisibleText("✗ " + expectation.place.Text() + ": expected " + what + "; " + expectation.why));
  for (const Json& event : expectation.last) WriteLine(VisibleText("    seen: " + JsonText(event)));
}

void EventPrinter::PrintLineFailure(const ScenarioPlace& place, const Json& line,
                                    const std::string& why, const std::vector<Json>& last) {
  ++errors_;
  if (!text_) {
    WriteLine(JsonText({{"event", "failed"},
                        {"file", place.file},
                        {"line", place.line},
                        {"command", line},
                        {"why", why},
                        {"last", last}}));
    return;
  }
  WriteLine(VisibleText("✗ " + place.Text() + ": " + JsonText(line) + ": " + why));
  for (const Json& event : last) WriteLine(VisibleText("    seen: " + JsonText(event)));
}

void EventPrinter::PrintClosing() {
  if (!text_) return;
  for (const std::string& line : transcript_.Closing()) WriteLine(VisibleText(line));
}

// line must hold no line feed of its own. JsonText and VisibleText both escape them, so one call
// gives one line of output.
void EventPrinter::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  // Whoever reads the events follows the run as it happens.
  std::fflush(out_);
}

}  // namespace host_tool
