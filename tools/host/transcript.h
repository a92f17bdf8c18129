// The --text transcript: one readable line per event, the arguments of the messages the system
// knows named, each answer paired with its query and the time it took, and at the end the
// queries still unanswered and a one-line summary of the run.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "browser_process/driver_event.h"
#include "browser_process/query_message.h"

namespace host_tool {

class Transcript {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Transcript(Clock::time_point start = Clock::now()) : start_(start) {}

  // The line for the event, seen at `now`; `nonFinite` as for EventText.
  std::string Line(const browser_process::Event& event, int& nonFinite,
                   Clock::time_point now = Clock::now());
  // The queries with no answer that were not cancelled, one line each, then the summary.
  std::vector<std::string> Closing(Clock::time_point now = Clock::now()) const;

 private:
  struct QueryRecord {
    std::string request;
    bool persistent = false;
    Clock::time_point sent;
    int successes = 0;
    bool failed = false;
    bool cancelled = false;
  };
  // Browser, context id, request id: the ids are the renderer's own, so one browser's queries
  // never collide and another browser's may.
  using QueryKey = std::tuple<int, int, int>;

  std::string QueryLine(const browser_process::Event& event, const browser_process::Query& query,
                        Clock::time_point now);
  std::string AnswerLine(const browser_process::Event& event, const browser_process::Answer& answer,
                         Clock::time_point now);
  std::string CancelLine(const browser_process::Event& event);

  Clock::time_point start_;
  std::map<QueryKey, QueryRecord> queries_;
  int sessionsReleased_ = 0;
  int pageErrors_ = 0;
};

}  // namespace host_tool
