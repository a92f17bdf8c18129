#include "router/query_router_impl.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "engine/cef_task.h"
#include "router/query_function_handler.h"
#include "router/query_messages.h"
#include "router/response_to_value.h"

namespace {

// Page script can neither replace nor delete the two functions, and they do not show up when it
// enumerates the global object.
constexpr CefV8PropertyAttribute kFixedFunction = V8_PROPERTY_ATTRIBUTE_READONLY |
                                                  V8_PROPERTY_ATTRIBUTE_DONTENUM |
                                                  V8_PROPERTY_ATTRIBUTE_DONTDELETE;

// Hands one answer of the browser process to the router on the renderer thread.
class DeliveryTask final : public CefRefCounted<CefTask> {
 public:
  // The error code is filled with 0 here only to complete the constructor call; Execute does not
  // pass it on for a success.
  static CefRefPtr<DeliveryTask> Success(CefRefPtr<QueryRouterImpl> router, std::int32_t browserId,
                                         std::int32_t contextId, std::int32_t requestId,
                                         CefString response) {
    return new DeliveryTask(std::move(router), browserId, contextId, requestId, true, 0,
                            std::move(response));
  }
  static CefRefPtr<DeliveryTask> Failure(CefRefPtr<QueryRouterImpl> router, std::int32_t browserId,
                                         std::int32_t contextId, std::int32_t requestId,
                                         std::int32_t errorCode, CefString errorMessage) {
    return new DeliveryTask(std::move(router), browserId, contextId, requestId, false, errorCode,
                            std::move(errorMessage));
  }

  // Time passes between posting and running, so the query may have been cancelled or its context
  // released by now. The router's Deliver methods look both up afresh and do nothing when either
  // is gone.
  void Execute() override {
    if (succeeded_) {
      router_->DeliverSuccess(browserId_, contextId_, requestId_, text_);
    } else {
      router_->DeliverFailure(browserId_, contextId_, requestId_, errorCode_, text_);
    }
  }

 private:
  DeliveryTask(CefRefPtr<QueryRouterImpl> router, std::int32_t browserId, std::int32_t contextId,
               std::int32_t requestId, bool succeeded, std::int32_t errorCode, CefString text)
      : router_(std::move(router)),
        browserId_(browserId),
        contextId_(contextId),
        requestId_(requestId),
        succeeded_(succeeded),
        errorCode_(errorCode),
        text_(std::move(text)) {}

  // Keeps the router alive until the answer has been delivered.
  CefRefPtr<QueryRouterImpl> router_;
  // The three ids together find the pending record; the task holds ids and not the record itself,
  // so a cancel in between can delete it freely.
  std::int32_t browserId_;
  std::int32_t contextId_;
  std::int32_t requestId_;
  bool succeeded_;
  std::int32_t errorCode_;
  CefString text_;  // the response, or the error message
};

}  // namespace

// Both names are required, because each becomes a global function and the source of a message
// name. The check comes before the move, which leaves the argument's strings unspecified.
CefRefPtr<QueryRouter> QueryRouter::Create(QueryRouterConfig config) {
  if (config.queryFunctionName.empty() || config.cancelFunctionName.empty()) return nullptr;
  return new QueryRouterImpl(std::move(config));
}

QueryRouterImpl::QueryRouterImpl(QueryRouterConfig config, std::int32_t lastContextId,
                                 std::int32_t lastRequestId)
    : config_(std::move(config)),
      queryMessageName_(MessageNameFor(config_.queryFunctionName)),
      cancelMessageName_(MessageNameFor(config_.cancelFunctionName)),
      lastContextId_(lastContextId),
      lastRequestId_(lastRequestId),
      requestIdsCameRound_(lastRequestId != 0) {}

// Nothing is called and nothing is sent: the pages that could be told are going away too.
QueryRouterImpl::~QueryRouterImpl() {
  contexts_.clear();
  pendingQueries_.Clear();
}

// Installs the query and cancel functions on the new context's global object. No id is assigned
// here, so FindContextId gives 0 for the context until CreateContextId is called for it.
void QueryRouterImpl::HandleContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                           CefRefPtr<CefV8Context> context) {
  // Entered, so that the functions are made in this context whoever calls.
  if (!context || !context->Enter()) return;
  if (CefRefPtr<CefV8Value> global = context->GetGlobal()) {
    // One handler object serves both functions; CEF passes the name of the called function to the
    // handler.
    CefRefPtr<QueryFunctionHandler> handler = new QueryFunctionHandler(this);
    for (const CefString* name : {&config_.queryFunctionName, &config_.cancelFunctionName}) {
      global->SetValue(*name, CefV8Value::CreateFunction(*name, handler), kFixedFunction);
    }
  }
  // Balances the Enter above, also when there was no global object to install on.
  context->Exit();
}

void QueryRouterImpl::HandleContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                            CefRefPtr<CefV8Context> context) {
  // Id 0 means the context was never given one, so no query can be filed under it. Forgetting
  // comes first: from here on FindContext gives nothing for the id, and no late answer can reach
  // the context's callbacks.
  const std::int32_t contextId = ForgetContext(context);
  if (contextId != 0) CancelContextQueries(browser, contextId);
}

// Each argument narrows the count when given and is ignored when null: both null counts
// everything, a browser alone counts all its queries, and a context alone counts that context's
// queries in whatever browser they are filed under.
int QueryRouterImpl::CountPending(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) {
  if (pendingQueries_.IsEmpty()) return 0;
  if (context) {
    const std::int32_t contextId = FindContextId(context);
    // Without this test a context that has no id would be compared as id 0.
    if (contextId == 0) return 0;
    const auto ofContext = [contextId](std::int32_t queryContextId, std::int32_t,
                                       const PendingQuery&) { return queryContextId == contextId; };
    const std::size_t count = browser ? pendingQueries_.CountIf(browser->GetIdentifier(), ofContext)
                                      : pendingQueries_.CountIf(ofContext);
    return static_cast<int>(count);
  }
  const std::size_t count =
      browser ? pendingQueries_.Count(browser->GetIdentifier()) : pendingQueries_.Count();
  return static_cast<int>(count);
}

// Arguments are read at their fixed places: a missing or mistyped one reads as its type's
// empty value, so a malformed answer still ends its query instead of leaving it pending.
bool QueryRouterImpl::HandleProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId,
                                           CefRefPtr<CefProcessMessage> message) {
  // Answers come back under the same name the queries were sent with. False leaves any other
  // message for someone else to handle.
  if (!browser || !message || message->GetName() != queryMessageName_) return false;
  const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  const std::int32_t browserId = browser->GetIdentifier();
  const std::int32_t contextId = arguments->GetInt(answer_message::kContextId);
  const std::int32_t requestId = arguments->GetInt(answer_message::kRequestId);
  // A missing flag reads as false, so such an answer takes the failure path.
  if (arguments->GetBool(answer_message::kSucceeded)) {
    // Posting lets page script run after this handler has returned, so a callback that starts or
    // cancels queries does not run inside it. Ids and text are read out of the message now, and
    // the task holds a reference to the router.
    CefPostTask(TID_RENDERER,
                DeliveryTask::Success(this, browserId, contextId, requestId,
                                      arguments->GetString(answer_message::kResponse)));
  } else {
    CefPostTask(TID_RENDERER,
                DeliveryTask::Failure(this, browserId, contextId, requestId,
                                      arguments->GetInt(answer_message::kErrorCode),
                                      arguments->GetString(answer_message::kErrorMessage)));
  }
  return true;
}

// Issuing the id after -1 takes the counter past 0 to 1, the first value it may have used before,
// so the flag must be set before NextId runs. If query 1 is then still pending, the id becomes 2.
// Until that point the lambda stops at the flag and the table is not searched.
std::int32_t QueryRouterImpl::NextRequestId() {
  if (lastRequestId_ == -1) requestIdsCameRound_ = true;
  return NextId(lastRequestId_, [this](std::int32_t id) {
    return requestIdsCameRound_ && pendingQueries_.HasRequestId(id);
  });
}

// The browser must not be null; it is used without a test. The context id should come from
// CreateContextId, because an answer is delivered only if FindContext knows the id.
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
  // The record is filed before the message leaves, so that an answer always has something to find.
  pendingQueries_.Add(browser->GetIdentifier(), contextId, requestId, std::move(query));

  browser->SendProcessMessage(PID_BROWSER,
                              CreateQueryMessage(queryMessageName_, frameId, isMainFrame, contextId,
                                                 requestId, std::move(request), persistent));
  return requestId;
}

// Removing the record is what silences the query: an answer already posted as a task finds nothing
// and calls nothing.
bool QueryRouterImpl::CancelQuery(CefRefPtr<CefBrowser> browser, std::int32_t contextId,
                                  std::int32_t requestId) {
  if (!browser) return false;
  if (!pendingQueries_.Remove(browser->GetIdentifier(), contextId, requestId)) return false;
  browser->SendProcessMessage(PID_BROWSER,
                              CreateCancelMessage(cancelMessageName_, contextId, requestId));
  return true;
}

// The table call is already limited to one browser, so the predicate has only the context left to
// compare. The single message carries kEveryRequest in place of a request id.
bool QueryRouterImpl::CancelContextQueries(CefRefPtr<CefBrowser> browser, std::int32_t contextId) {
  if (!browser) return false;
  const std::size_t dropped =
      pendingQueries_.RemoveIf(browser->GetIdentifier(),
                               [contextId](std::int32_t queryContextId, std::int32_t,
                                           const PendingQuery&) {
                                 return queryContextId == contextId;
                               });
  if (dropped == 0) return false;
  browser->SendProcessMessage(PID_BROWSER, CreateCancelMessage(cancelMessageName_, contextId,
                                                               cancel_message::kEveryRequest));
  return true;
}

// The context must not be null, since FindContextEntry calls IsSame on each stored one. Each call
// issues a fresh id even for a context that already has one, so ask FindContextId first.
std::int32_t QueryRouterImpl::CreateContextId(CefRefPtr<CefV8Context> context) {
  const std::int32_t id =
      NextId(lastContextId_, [this](std::int32_t id) { return contexts_.contains(id); });
  contexts_.emplace(id, std::move(context));
  return id;
}

// A linear search, because the map is keyed by id. IsSame is needed since two different
// CefV8Context objects can stand for the same underlying context, which comparing pointers would
// miss.
QueryRouterImpl::Contexts::const_iterator QueryRouterImpl::FindContextEntry(
    const CefRefPtr<CefV8Context>& context) const {
  if (!context) return contexts_.end();
  for (auto entry = contexts_.begin(); entry != contexts_.end(); ++entry) {
    if (entry->second->IsSame(context)) return entry;
  }
  return contexts_.end();
}

std::int32_t QueryRouterImpl::FindContextId(CefRefPtr<CefV8Context> context) const {
  const auto entry = FindContextEntry(context);
  return entry == contexts_.end() ? 0 : entry->first;
}

std::int32_t QueryRouterImpl::ForgetContext(CefRefPtr<CefV8Context> context) {
  const auto entry = FindContextEntry(context);
  if (entry == contexts_.end()) return 0;
  // Read before the erase, which destroys the entry.
  const std::int32_t id = entry->first;
  contexts_.erase(entry);
  return id;
}

// The returned reference keeps the context usable for the caller even if it is forgotten during a
// callback.
CefRefPtr<CefV8Context> QueryRouterImpl::FindContext(std::int32_t contextId) const {
  const auto entry = contexts_.find(contextId);
  return entry == contexts_.end() ? nullptr : entry->second;
}

void QueryRouterImpl::DeliverSuccess(std::int32_t browserId, std::int32_t contextId,
                                     std::int32_t requestId, const CefString& response) {
  // A persistent query stays in the table; its record may be deleted by a cancel from inside
  // its own "onSuccess", so the callback is held here for the length of the call.
  PendingQueryTable::Found found =
      pendingQueries_.RemoveUnlessPersistent(browserId, contextId, requestId);
  // No record means the query was cancelled or has already ended.
  if (!found) return;
  const CefRefPtr<CefV8Value> callback = found.query->successCallback;
  const CefRefPtr<CefV8Context> context = FindContext(contextId);
  // A query that is not persistent has left the table by now, so it is over even when there is
  // nothing to call.
  if (!context || !callback) return;
  // The value is made in the query's context, not in whatever context the task runs in.
  if (!context->Enter()) return;
  CefV8ValueList arguments;
  arguments.push_back(ResponseToValue(response));
  context->Exit();
  // The context is passed explicitly, so it need not stay entered for the call. With a null
  // object, the callback's "this" is the context's global object.
  callback->ExecuteFunctionWithContext(context, nullptr, arguments);
}

// Unlike a success, a failure ends a persistent query too, since Remove takes the record out
// whatever its kind. The record is owned here until the return, so the callback survives anything
// the page does during the call.
void QueryRouterImpl::DeliverFailure(std::int32_t browserId, std::int32_t contextId,
                                     std::int32_t requestId, std::int32_t errorCode,
                                     const CefString& errorMessage) {
  const std::unique_ptr<PendingQuery> query =
      pendingQueries_.Remove(browserId, contextId, requestId);
  if (!query) return;
  const CefRefPtr<CefV8Context> context = FindContext(contextId);
  if (!context || !query->failureCallback) return;
  if (!context->Enter()) return;
  const CefV8ValueList arguments{CefV8Value::CreateInt(errorCode),
                                 CefV8Value::CreateString(errorMessage)};
  context->Exit();
  query->failureCallback->ExecuteFunctionWithContext(context, nullptr, arguments);
}
