// The one implementation of QueryRouter: the ids it issues, the contexts that have used its
// functions, the pending queries, and the messages to and from the browser process.
//
// Everything runs on the renderer thread; only the reference count is atomic.
#pragma once

#include <cstdint>
#include <map>

#include "router/pending_query_table.h"
#include "router/query_router.h"

class QueryRouterImpl final : public CefRefCounted<QueryRouter> {
 public:
  explicit QueryRouterImpl(QueryRouterConfig config);

  int CountPending(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) override;
  void HandleContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefV8Context> context) override;
  void HandleContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefV8Context> context) override;
  bool HandleProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                            CefRefPtr<CefProcessMessage> message) override;

  const QueryRouterConfig& config() const { return config_; }
  const CefString& queryMessageName() const { return queryMessageName_; }
  const CefString& cancelMessageName() const { return cancelMessageName_; }

  // Registers a query under a new request id and sends it to the browser process; returns the
  // request id. The query stays registered whatever the send does.
  std::int32_t StartQuery(CefRefPtr<CefBrowser> browser, std::int64_t frameId, bool isMainFrame,
                          std::int32_t contextId, CefString request, bool persistent,
                          CefRefPtr<CefV8Value> successCallback,
                          CefRefPtr<CefV8Value> failureCallback);
  // Drops one query (request id not 0) or every query of the context (request id 0) without
  // calling anything, and sends one cancel message if anything was dropped.
  bool CancelQueries(CefRefPtr<CefBrowser> browser, std::int32_t contextId,
                     std::int32_t requestId);

  // Gives the context a new id and keeps a reference to it until it is released.
  std::int32_t CreateContextId(CefRefPtr<CefV8Context> context);
  // The context's id, or 0 when it has none; with `remove` the context is forgotten.
  std::int32_t FindContextId(CefRefPtr<CefV8Context> context, bool remove);
  // Empty when no context has this id (any more).
  CefRefPtr<CefV8Context> FindContext(std::int32_t contextId) const;

  // The answers, run as tasks on the renderer thread after HandleProcessMessage returned.
  void DeliverSuccess(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                      const CefString& response);
  void DeliverFailure(std::int32_t browserId, std::int32_t contextId, std::int32_t requestId,
                      std::int32_t errorCode, const CefString& errorMessage);

  // Continues as a router that has already issued ids up to these, so that the counters can
  // be brought to where they come round without issuing four billion ids.
  void ContinueIdsAfter(std::int32_t lastContextId, std::int32_t lastRequestId);

 private:
  ~QueryRouterImpl() override;

  std::int32_t NextRequestId();

  QueryRouterConfig config_;
  CefString queryMessageName_;
  CefString cancelMessageName_;
  std::int32_t lastContextId_ = 0;
  std::int32_t lastRequestId_ = 0;
  // Until the request counter has come round every id it issues is new; only after that must
  // the table be searched for ids still in use.
  bool requestIdsCameRound_ = false;
  PendingQueryTable pendingQueries_;
  std::map<std::int32_t, CefRefPtr<CefV8Context>> contexts_;
};
