// The query message as the browser process reads it, and the host's answer to it. Names and
// positions are the router's own (router/query_messages.h).
#pragma once

#include <cstdint>
#include <optional>

#include "browser_process/respond_rules.h"
#include "engine/cef_values.h"
#include "router/query_messages.h"

namespace browser_process {

struct Query {
  int contextId;
  int requestId;
  CefString request;
  std::int64_t frameId = 0;
  bool isMainFrame = false;
  bool persistent = false;
};

// Empty when the arguments are not those of a query.
std::optional<Query> ReadQuery(const CefListValue& args);

CefRefPtr<CefListValue> AnswerArguments(const Query& query, const QueryAnswer& answer);

struct Answer {
  int contextId;
  int requestId;
  QueryAnswer answer;
};

// An answer read back, as the transcript shows what the host sent; empty when the arguments are
// in neither of its forms.
std::optional<Answer> ReadAnswer(const CefListValue& args);

}  // namespace browser_process
