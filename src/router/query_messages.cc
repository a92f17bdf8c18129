/*
 * Builds the two messages that go from the renderer to the browser process, and the names they
 * travel under. Each argument is written at the index that query_messages.h fixes for it, so an
 * index or type changed here must change there as well.
 */
#include "router/query_messages.h"

#include <utility>

#include "log/conversions.h"

CefString MessageNameFor(const CefString& functionName) {
  return CefString(comlib::log::wideToUtf8(functionName.ToWString()) + "Msg");
}

CefRefPtr<CefProcessMessage> CreateQueryMessage(const CefString& name, std::int64_t frameId,
                                                bool isMainFrame, std::int32_t contextId,
                                                std::int32_t requestId, CefString request,
                                                bool persistent) {
  // A list value has no 64-bit integer, so the frame id travels as two halves: 0x0000000500000007
  // gives 7 low and 5 high. Whoever joins them must widen the low half as unsigned, or its top bit
  // would spread into the high half.
  const auto frameBits = static_cast<std::uint64_t>(frameId);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetInt(query_message::kFrameIdLow,
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(frameBits)));
  arguments->SetInt(query_message::kFrameIdHigh,
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(frameBits >> 32)));
  arguments->SetBool(query_message::kIsMainFrame, isMainFrame);
  arguments->SetInt(query_message::kContextId, contextId);
  arguments->SetInt(query_message::kRequestId, requestId);
  arguments->SetString(query_message::kRequest, std::move(request));
  arguments->SetBool(query_message::kPersistent, persistent);
  return message;
}

CefRefPtr<CefProcessMessage> CreateCancelMessage(const CefString& name, std::int32_t contextId,
                                                 std::int32_t requestId) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetInt(cancel_message::kContextId, contextId);
  arguments->SetInt(cancel_message::kRequestId, requestId);
  return message;
}
