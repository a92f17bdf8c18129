/*
 * Converts between a query's argument list and the values the driver works with: one function
 * checks and reads an incoming query, the other lays out its answer. The context and request ids
 * pass through unchanged, which ties the answer to its query.
 */
#include "browser_process/query_message.h"

namespace browser_process {

std::optional<Query> ReadQuery(const CefListValue& args) {
  constexpr CefValueType kLayout[] = {VTYPE_INT, VTYPE_INT,    VTYPE_BOOL, VTYPE_INT,
                                      VTYPE_INT, VTYPE_STRING, VTYPE_BOOL};
  // Only the expected slots are checked, so further arguments do not matter.
  for (std::size_t i = 0; i < std::size(kLayout); ++i) {
    if (args.GetType(i) != kLayout[i]) return std::nullopt;
  }
  return Query{args.GetInt(3), args.GetInt(4), args.GetString(5)};
}

CefRefPtr<CefListValue> AnswerArguments(const Query& query, const QueryAnswer& answer) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, query.contextId);
  args->SetInt(1, query.requestId);
  args->SetBool(2, answer.success);
  if (answer.success) {
    args->SetString(3, answer.response);
  } else {
    args->SetInt(3, answer.code);
    args->SetString(4, answer.message);
  }
  return args;
}

}  // namespace browser_process
