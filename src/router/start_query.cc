/*
 * Starts a query: picks a request id, files the callbacks under it and sends the request to the
 * browser process, in that order, so that the answer can be matched by id.
 */
#include <memory>
#include <utility>

#include "router/next_id.h"
#include "router/query_messages.h"
#include "router/query_router_impl.h"

std::int32_t QueryRouterImpl::NextRequestId() {
  // The step after -1 skips 0 and lands on 1, where ids begin to repeat; from then on ids still
  // pending are passed over.
  if (lastRequestId_ == -1) requestIdsCameRound_ = true;
  return NextId(lastRequestId_, [this](std::int32_t id) {
    return requestIdsCameRound_ && pendingQueries_.HasRequestId(id);
  });
}

std::int32_t QueryRouterImpl::StartQuery(CefRefPtr<CefBrowser> browser, std::int64_t frameId,
                                         bool isMainFrame, std::int32_t contextId,
                                         CefString request, bool persistent,
                                         CefRefPtr<CefV8Value> successCallback,
                                         CefRefPtr<CefV8Value> failureCallback) {
  const std::int32_t requestId = NextRequestId();
  auto query = std::make_unique<PendingQuery>();
  query->persistent = persistent;
  query->successCallback = std::move(successCallback);
  query->failureCallback = std::move(failureCallback);
  // Filed before sending, so the answer finds its record. The browser is used without a null test.
  pendingQueries_.Add(browser->GetIdentifier(), contextId, requestId, std::move(query));

  browser->SendProcessMessage(PID_BROWSER,
                              CreateQueryMessage(queryMessageName_, frameId, isMainFrame,
                                                 contextId, requestId, std::move(request),
                                                 persistent));
  return requestId;
}
