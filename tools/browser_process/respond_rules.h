// The host's answers to the renderer's queries, chosen by the query's request text.
//
// One rule per request text: a later rule for the same text replaces the earlier one. A rule
// for the exact text wins over the rule for any request ("*"), whichever came first, so that a
// catch-all answer can be given first and particular ones after it.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/cef_string.h"

namespace browser_process {

struct QueryAnswer {
  bool success = true;
  CefString response;  // for a success
  int code = 0;        // for a failure
  CefString message;   // for a failure
};

class RespondRules {
 public:
  static constexpr const char16_t* kAnyRequest = u"*";

  void Add(const CefString& request, QueryAnswer answer);
  // The answer for a query with this request text; null when it is to stay unanswered.
  const QueryAnswer* Match(const CefString& request) const;

 private:
  std::unordered_map<std::u16string, QueryAnswer> exact_;
  std::optional<QueryAnswer> any_;
};

}  // namespace browser_process
