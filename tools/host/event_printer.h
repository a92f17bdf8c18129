// Writes events to a stream as they happen, one line each, keeps them for the scenario's
// expectations, and counts what makes a run fail.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "browser_process/driver_event.h"
#include "transcript.h"
#include "value_json.h"

namespace host_tool {

// Where in a scenario something happened: its file and line.
struct ScenarioPlace {
  std::string file;
  int line = 0;

  std::string Text() const { return file + ":" + std::to_string(line); }
};

// The outcome of a scenario's "expect".
struct Expectation {
  ScenarioPlace place;
  Json pattern;
  bool absent = false;
  bool held = false;
  std::string why;         // for one that failed
  std::vector<Json> last;  // for one that failed: the last events seen, oldest first
};

class EventPrinter {
 public:
  EventPrinter(std::FILE* out, bool text) : out_(out), text_(text) {}

  void Print(const browser_process::Event& event);
  void PrintError(std::string message);
  void PrintExpectation(const Expectation& expectation);
  // A scenario line other than "expect" that could not do what it says: a "failed" event with
  // the line's command (`line`, its JSON object), why, and the last events seen.
  void PrintLineFailure(const ScenarioPlace& place, const Json& line, const std::string& why,
                        const std::vector<Json>& last);
  // For the transcript: the queries left unanswered and the summary. Nothing for JSON.
  void PrintClosing();

  // Error events reported while a scenario line runs name that line; an empty place names none.
  void SetPlace(ScenarioPlace place) { place_ = std::move(place); }

  // Every event printed so far, as its JSON object, in order.
  const std::vector<Json>& events() const { return events_; }
  // Error events and failed expectations.
  int errors() const { return errors_; }

 private:
  void WriteLine(const std::string& line);

  std::FILE* out_;
  bool text_;
  Transcript transcript_;
  ScenarioPlace place_;
  std::vector<Json> events_;
  int errors_ = 0;
};

}  // namespace host_tool
