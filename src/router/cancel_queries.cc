/*
 * Drops a browser's pending queries, either one request or, with request id 0, all those of a
 * context, and then tells the browser process. When nothing was pending it returns false and sends
 * no message.
 */
#include "router/query_messages.h"
#include "router/query_router_impl.h"

bool QueryRouterImpl::CancelQueries(CefRefPtr<CefBrowser> browser, std::int32_t contextId,
                                    std::int32_t requestId) {
  if (!browser) return false;
  const std::int32_t browserId = browser->GetIdentifier();
  if (requestId != 0) {
    if (!pendingQueries_.Remove(browserId, contextId, requestId)) return false;
  } else {
    const std::size_t dropped = pendingQueries_.RemoveIf(
        browserId, [contextId](std::int32_t queryContextId, std::int32_t, const PendingQuery&) {
          return queryContextId == contextId;
        });
    if (dropped == 0) return false;
  }
  // One message covers all the dropped queries: a request id of 0 is passed on as it is.
  browser->SendProcessMessage(PID_BROWSER,
                              CreateCancelMessage(cancelMessageName_, contextId, requestId));
  return true;
}
