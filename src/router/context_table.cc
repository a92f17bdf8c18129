/*
 * Keeps the table that gives script contexts numeric ids, with 0 meaning no context. Looking up an
 * id by context walks the table, since contexts are matched with IsSame rather than by pointer.
 */
#include <utility>

#include "router/next_id.h"
#include "router/query_router_impl.h"

std::int32_t QueryRouterImpl::CreateContextId(CefRefPtr<CefV8Context> context) {
  const std::int32_t id =
      NextId(lastContextId_, [this](std::int32_t id) { return contexts_.contains(id); });
  contexts_.emplace(id, std::move(context));
  return id;
}

std::int32_t QueryRouterImpl::FindContextId(CefRefPtr<CefV8Context> context, bool remove) {
  if (!context) return 0;
  for (auto entry = contexts_.begin(); entry != contexts_.end(); ++entry) {
    if (!entry->second->IsSame(context)) continue;
    const std::int32_t id = entry->first;
    // The id is copied first, because erasing invalidates `entry`.
    if (remove) contexts_.erase(entry);
    return id;
  }
  return 0;
}

CefRefPtr<CefV8Context> QueryRouterImpl::FindContext(std::int32_t contextId) const {
  const auto entry = contexts_.find(contextId);
  return entry == contexts_.end() ? nullptr : entry->second;
}
