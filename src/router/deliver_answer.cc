#include <memory>

#include "router/query_router_impl.h"
#include "router/response_to_value.h"

void QueryRouterImpl::DeliverSuccess(std::int32_t browserId, std::int32_t contextId,
                                     std::int32_t requestId, const CefString& response) {
  // A persistent query stays in the table; its record may be deleted by a cancel from inside
  // its own "onSuccess", so the callback is held here for the length of the call.
  PendingQueryTable::Found found =
      pendingQueries_.RemoveUnlessPersistent(browserId, contextId, requestId);
  if (!found) return;
  const CefRefPtr<CefV8Value> callback = found.query->successCallback;
  const CefRefPtr<CefV8Context> context = FindContext(contextId);
  if (!context || !callback) return;
  // The value is made in the query's context, not in whatever context the task runs in.
  if (!context->Enter()) return;
  CefV8ValueList arguments;
  arguments.push_back(ResponseToValue(response));
  context->Exit();
  callback->ExecuteFunctionWithContext(context, nullptr, arguments);
}

void QueryRouterImpl::DeliverFailure(std::int32_t browserId, std::int32_t contextId,
                                     std::int32_t requestId, std::int32_t errorCode,
                                     const CefString& errorMessage) {
  const std::unique_ptr<PendingQuery> query =
      pendingQueries_.Remove(browserId, contextId, requestId);
  if (!query) return;
  const CefRefPtr<CefV8Context> context = FindContext(contextId);
  if (!context || !query->failureCallback) return;
  if (!context->Enter()) return;
  const CefV8ValueList arguments{CefV8Value::CreateInt(errorCode),
                                 CefV8Value::CreateString(errorMessage)};
  context->Exit();
  query->failureCallback->ExecuteFunctionWithContext(context, nullptr, arguments);
}
