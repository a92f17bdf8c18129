/*
 * Converts between the positional argument lists of the router's messages and plain structs.
 * ReadQuery takes a query apart, AnswerArguments builds the reply that carries the query's two ids
 * back, and ReadAnswer turns such a reply into a struct again. Both readers compare the entry
 * types with a table through HasEntries and return nothing on a mismatch. No state is kept between
 * calls.
 */
#include "browser_process/query_message.h"

namespace browser_process {
namespace {

struct Entry {
  std::size_t position;
  CefValueType type;
};

// Looks only at the positions in the table, so further entries in the list do not make it fail.
template <std::size_t N>
bool HasEntries(const CefListValue& args, const Entry (&entries)[N]) {
  for (const Entry& entry : entries) {
    if (args.GetType(entry.position) != entry.type) return false;
  }
  return true;
}

}  // namespace

std::optional<Query> ReadQuery(const CefListValue& args) {
  constexpr Entry kQuery[] = {
      {query_message::kFrameIdLow, VTYPE_INT},   {query_message::kFrameIdHigh, VTYPE_INT},
      {query_message::kIsMainFrame, VTYPE_BOOL}, {query_message::kContextId, VTYPE_INT},
      {query_message::kRequestId, VTYPE_INT},    {query_message::kRequest, VTYPE_STRING},
      {query_message::kPersistent, VTYPE_BOOL},
  };
  if (!HasEntries(args, kQuery)) return std::nullopt;
  const auto low = static_cast<std::uint32_t>(args.GetInt(query_message::kFrameIdLow));
  const auto high = static_cast<std::uint32_t>(args.GetInt(query_message::kFrameIdHigh));
  Query query{args.GetInt(query_message::kContextId), args.GetInt(query_message::kRequestId),
              args.GetString(query_message::kRequest)};
  // The halves go through unsigned types so that a negative low half does not spread its sign over
  // the high one: high 1 and low -1 give 0x1FFFFFFFF. The high half is widened first because a
  // 32-bit value cannot be shifted by 32.
  query.frameId = static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
  query.isMainFrame = args.GetBool(query_message::kIsMainFrame);
  query.persistent = args.GetBool(query_message::kPersistent);
  return query;
}

CefRefPtr<CefListValue> AnswerArguments(const Query& query, const QueryAnswer& answer) {
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(answer_message::kContextId, query.contextId);
  args->SetInt(answer_message::kRequestId, query.requestId);
  args->SetBool(answer_message::kSucceeded, answer.success);
  // Only the entries of the chosen form are set; ReadAnswer tells the forms apart by the same
  // flag.
  if (answer.success) {
    args->SetString(answer_message::kResponse, answer.response);
  } else {
    args->SetInt(answer_message::kErrorCode, answer.code);
    args->SetString(answer_message::kErrorMessage, answer.message);
  }
  return args;
}

std::optional<Answer> ReadAnswer(const CefListValue& args) {
  constexpr Entry kSuccess[] = {
      {answer_message::kContextId, VTYPE_INT},
      {answer_message::kRequestId, VTYPE_INT},
      {answer_message::kSucceeded, VTYPE_BOOL},
      {answer_message::kResponse, VTYPE_STRING},
  };
  constexpr Entry kFailure[] = {
      {answer_message::kContextId, VTYPE_INT},       {answer_message::kRequestId, VTYPE_INT},
      {answer_message::kSucceeded, VTYPE_BOOL},      {answer_message::kErrorCode, VTYPE_INT},
      {answer_message::kErrorMessage, VTYPE_STRING},
  };
  Answer read{args.GetInt(answer_message::kContextId), args.GetInt(answer_message::kRequestId),
              QueryAnswer{}};
  read.answer.success = args.GetBool(answer_message::kSucceeded);
  // The flag decides which table has to match. The ids read above reach the caller only when it
  // does.
  if (read.answer.success) {
    if (!HasEntries(args, kSuccess)) return std::nullopt;
    read.answer.response = args.GetString(answer_message::kResponse);
  } else {
    if (!HasEntries(args, kFailure)) return std::nullopt;
    read.answer.code = args.GetInt(answer_message::kErrorCode);
    read.answer.message = args.GetString(answer_message::kErrorMessage);
  }
  return read;
}

}  // namespace browser_process
