#include <utility>

#include "router/query_messages.h"
#include "router/query_router_impl.h"

CefRefPtr<QueryRouter> QueryRouter::Create(QueryRouterConfig config) {
  if (config.queryFunctionName.empty() || config.cancelFunctionName.empty()) return nullptr;
  return new QueryRouterImpl(std::move(config));
}

QueryRouterImpl::QueryRouterImpl(QueryRouterConfig config)
    : config_(std::move(config)),
      queryMessageName_(MessageNameFor(config_.queryFunctionName)),
      cancelMessageName_(MessageNameFor(config_.cancelFunctionName)) {}

// Nothing is called and nothing is sent: the pages that could be told are going away too.
QueryRouterImpl::~QueryRouterImpl() {
  contexts_.clear();
  pendingQueries_.Clear();
}

void QueryRouterImpl::ContinueIdsAfter(std::int32_t lastContextId, std::int32_t lastRequestId) {
  lastContextId_ = lastContextId;
  lastRequestId_ = lastRequestId;
  // What was issued before is unknown, so every id must be checked from now on.
  requestIdsCameRound_ = true;
}
