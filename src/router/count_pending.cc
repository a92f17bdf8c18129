#include "router/query_router_impl.h"

namespace {

class CountContextQueries final : public PendingQueryVisitor {
 public:
  explicit CountContextQueries(std::int32_t contextId) : contextId_(contextId) {}

  bool Visit(std::int32_t, std::int32_t contextId, std::int32_t, PendingQuery&,
             bool&) override {
    if (contextId == contextId_) ++count_;
    return true;
  }

  int count() const { return count_; }

 private:
  std::int32_t contextId_;
  int count_ = 0;
};

}  // namespace

int QueryRouterImpl::CountPending(CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefV8Context> context) {
  if (pendingQueries_.IsEmpty()) return 0;
  if (context) {
    const std::int32_t contextId = FindContextId(context, false);
    if (contextId == 0) return 0;
    CountContextQueries visitor(contextId);
    if (browser) {
      pendingQueries_.ForEach(browser->GetIdentifier(), visitor);
    } else {
      pendingQueries_.ForEachAll(visitor);
    }
    return visitor.count();
  }
  const std::size_t count =
      browser ? pendingQueries_.Count(browser->GetIdentifier()) : pendingQueries_.Count();
  return static_cast<int>(count);
}
