/*
 * Counts pending queries, narrowed by browser, by context or by both; a null argument leaves that
 * side open, so two nulls count everything.
 */
#include "router/query_router_impl.h"

int QueryRouterImpl::CountPending(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefV8Context> context) {
  if (pendingQueries_.IsEmpty()) return 0;
  if (context) {
    const std::int32_t contextId = FindContextId(context, false);
    // A context that has no id cannot own a query. The lookup passes false, so counting never
    // removes the context from the table.
    if (contextId == 0) return 0;
    const auto ofContext = [contextId](std::int32_t queryContextId, std::int32_t,
                                       const PendingQuery&) { return queryContextId == contextId; };
    const std::size_t count = browser
                                  ? pendingQueries_.CountIf(browser->GetIdentifier(), ofContext)
                                  : pendingQueries_.CountIf(ofContext);
    return static_cast<int>(count);
  }
  const std::size_t count =
      browser ? pendingQueries_.Count(browser->GetIdentifier()) : pendingQueries_.Count();
  return static_cast<int>(count);
}
