/*
 * Forgets a released context and cancels its pending queries; a context without an id is left
 * alone.
 */
#include "router/query_router_impl.h"

void QueryRouterImpl::HandleContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                            CefRefPtr<CefV8Context> context) {
  const std::int32_t contextId = FindContextId(context, true);
  if (contextId != 0) CancelQueries(browser, contextId, 0);
}
