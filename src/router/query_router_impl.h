// The one implementation of QueryRouter: the ids it issues, the contexts that have used its
// functions, the pending queries, and the messages to and from the browser process.
//
// Everything runs on the renderer thread; only the reference count is atomic.
#pragma once

#include <cstdint>
#include <map>

#include "router/pending_query_table.h"
#include "router/query_router.h"

// Advances `last` to the next id and returns it: 1, 2, ..., 2147483647, -2147483648, ..., -1, 1,
// ... 0 is never issued, since it means "no id" (and, in a cancel message, "every query"). An
// id for which `inUse(id)` is true is passed over, so that after the counter has come round one
// id never names two live things; far fewer than 2^32 things are ever alive at once.
template <class InUse>
std::int32_t NextId(std::int32_t& last, InUse&& inUse) {
  auto candidate = static_cast<std::uint32_t>(last);
  do {
    ++candidate;
    if (candidate == 0) ++candidate;
  } while (inUse(static_cast<std::int32_t>(candidate)));
  last = static_cast<std::int32_t>(candidate);
  return last;
}

class QueryRouterImpl final : public CefRefCounted<QueryRouter> {
 public:
  // A router that goes on after these ids, as one that has issued them (0: none yet). What it
  // issued before is unknown, so from the first id on it passes over those still in use.
  explicit QueryRouterImpl(QueryRouterConfig config, std::int32_t lastContextId = 0,
                           std::int32_t lastRequestId = 0);

  int CountPending(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) override;
  void HandleContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefV8Context> context) override;
  void HandleContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefV8Context> context) override;
  bool HandleProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                            CefRefPtr<CefProcessMessage> message) override;

  const QueryRouterConfig& config() const { return config_; }

  // Registers a query under a new request id and sends it to the browser process; returns the
  // request id. The query stays registered whatever the send does.
  std::int32_t StartQuery(CefRefPtr<CefBrowser> browser, std::int64_t frameId, bool isMainFrame,
                          std::int32_t contextId, CefString request, bool persistent,
                          CefRefPtr<CefV8Value> successCallback,
                          CefRefPtr<CefV8Value> failureCallback);
  // Drops one query without calling anything and tells the browser process; false when the
  // query was not pending, and then nothing is sent.
  bool CancelQuery(CefRefPtr<CefBrowser> browser, std::int32_t contextId, std::int32_t requestId);
  // The same for every query of the context, with one message for all of them.
  bool CancelContextQueries(CefRefPtr<CefBrowser> browser, std::int32_t contextId);

  // Gives the context a new id and keeps a reference to it until it is forgotten.
  std::int32_t CreateContextId(CefRefPtr<CefV8Context> context);
  // The context's id, or 0 when it has none.
  std::int32_t FindContextId(CefRefPtr<CefV8Context> context) const;
  // Lets go of the context; gives the id it had, or 0 when it had none.
  std::int32_t ForgetContext(CefRefPtr<CefV8Context> context);
  // Empty when no context has this id (any more).
  CefRefPtr<CefV8Context> FindContext(std::int32_t contextId) const;

  // The answers, run as tasks on the renderer thread after HandleProcessMessage returned.
  void DeliverSuccess(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                      const CefString& response);
  void DeliverFailure(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                      std::int32_t errorCode, const CefString& errorMessage);

 private:
  using Contexts = std::map<std::int32_t, CefRefPtr<CefV8Context>>;

  ~QueryRouterImpl() override;

  std::int32_t NextRequestId();
  // The entry of the context, found by identity; end() when it has no id.
  Contexts::const_iterator FindContextEntry(const CefRefPtr<CefV8Context>& context) const;

  QueryRouterConfig config_;
  CefString queryMessageName_;
  CefString cancelMessageName_;
  std::int32_t lastContextId_ = 0;
  std::int32_t lastRequestId_ = 0;
  // Until the request counter has come round every id it issues is new; only after that must
  // the table be searched for ids still in use.
  bool requestIdsCameRound_ = false;
  PendingQueryTable pendingQueries_;
  Contexts contexts_;
};
