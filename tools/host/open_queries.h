// The queries a renderer has sent that may still be answered, as the events of the run show
// them: a query is open from its query message until its answer (a persistent one until a
// failure), until the page cancels it, or until its context goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "value_json.h"

namespace host_tool {

struct OpenQuery {
  int browser = 0;
  int context = 0;
  int request = 0;
  std::string text;
  bool persistent = false;
};

class OpenQueries {
 public:
  // Takes in the events printed since the last call; `events` only grows.
  void Follow(const std::vector<Json>& events);
  // The open queries whose request text matches `pattern` (a string, or a pattern of one
  // value), oldest first.
  std::vector<OpenQuery> Matching(const Json& pattern) const;
  const std::vector<OpenQuery>& open() const { return open_; }

 private:
  void Take(const Json& event);

  std::vector<OpenQuery> open_;
  std::size_t followed_ = 0;
};

}  // namespace host_tool
