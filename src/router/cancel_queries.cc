#include "router/query_messages.h"
#include "router/query_router_impl.h"

namespace {

// Drops every query of one context.
class DropContextQueries final : public PendingQueryVisitor {
 public:
  explicit DropContextQueries(std::int32_t contextId) : contextId_(contextId) {}

  bool Visit(std::int32_t, std::int32_t contextId, std::int32_t, PendingQuery&,
             bool& remove) override {
    if (contextId == contextId_) {
      remove = true;
      ++dropped_;
    }
    return true;
  }

  int dropped() const { return dropped_; }

 private:
  std::int32_t contextId_;
  int dropped_ = 0;
};

}  // namespace

bool QueryRouterImpl::CancelQueries(CefRefPtr<CefBrowser> browser, std::int32_t contextId,
                                    std::int32_t requestId) {
  if (!browser) return false;
  const std::int32_t browserId = browser->GetIdentifier();
  if (requestId != 0) {
    if (!pendingQueries_.Find(browserId, contextId, requestId, true)) return false;
  } else {
    DropContextQueries visitor(contextId);
    pendingQueries_.ForEach(browserId, visitor);
    if (visitor.dropped() == 0) return false;
  }
  browser->SendProcessMessage(PID_BROWSER,
                              CreateCancelMessage(cancelMessageName_, contextId, requestId));
  return true;
}
