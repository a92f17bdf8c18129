#include "router/delivery_task.h"
#include "router/query_messages.h"
#include "router/query_router_impl.h"

// Arguments are read at their fixed places: a missing or mistyped one reads as its type's
// empty value, so a malformed answer still ends its query instead of leaving it pending.
bool QueryRouterImpl::HandleProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId,
                                           CefRefPtr<CefProcessMessage> message) {
  if (!browser || !message || message->GetName() != queryMessageName_) return false;
  const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  const std::int32_t browserId = browser->GetIdentifier();
  const std::int32_t contextId = arguments->GetInt(answer_message::kContextId);
  const std::int32_t requestId = arguments->GetInt(answer_message::kRequestId);
  if (arguments->GetBool(answer_message::kSucceeded)) {
    CefPostTask(TID_RENDERER,
                DeliveryTask::Success(this, browserId, contextId, requestId,
                                      arguments->GetString(answer_message::kResponse)));
  } else {
    CefPostTask(TID_RENDERER,
                DeliveryTask::Failure(this, browserId, contextId, requestId,
                                      arguments->GetInt(answer_message::kErrorCode),
                                      arguments->GetString(answer_message::kErrorMessage)));
  }
  return true;
}
