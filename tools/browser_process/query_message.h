// The query message the renderer sends, and the host's answer to it, both named "cefQueryMsg".
//
// Query: [frame id low 32 bits:int, frame id high 32 bits:int, main frame:bool, context id:int,
// request id:int, request:string, persistent:bool]. Answer: [context id, request id, true,
// response:string] for a success, [context id, request id, false, code:int, message:string] for
// a failure.
#pragma once

#include <optional>

#include "browser_process/respond_rules.h"
#include "engine/cef_values.h"

namespace browser_process {

inline constexpr const char16_t* kQueryMessageName = u"cefQueryMsg";

struct Query {
  int contextId;
  int requestId;
  CefString request;
};

// Empty when the arguments are not those of a query.
std::optional<Query> ReadQuery(const CefListValue& args);

CefRefPtr<CefListValue> AnswerArguments(const Query& query, const QueryAnswer& answer);

}  // namespace browser_process
