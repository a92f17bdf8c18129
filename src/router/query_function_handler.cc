/*
 * Turns calls from page script into calls on the router. Execute picks Query or Cancel by the name
 * called; each checks its arguments, finds the id of the current context and hands over to
 * StartQuery or CancelQuery. Wrong arguments leave a message in `exception` and no return value.
 * The context id is obtained at the first call that needs it and kept in contextId_, so both
 * functions served by one handler work under the same id.
 */
#include "router/query_function_handler.h"

#include <utility>

namespace {

// What page script is told of a call it got wrong.
constexpr char16_t kExpectingSingleObject[] = u"Invalid arguments; expecting a single object";
constexpr char16_t kRequestMustBeString[] =
    u"Invalid arguments; object member 'request' is required and must have type string";
constexpr char16_t kOnSuccessMustBeFunction[] =
    u"Invalid arguments; object member 'onSuccess' must have type function";
constexpr char16_t kOnFailureMustBeFunction[] =
    u"Invalid arguments; object member 'onFailure' must have type function";
constexpr char16_t kPersistentMustBeBoolean[] =
    u"Invalid arguments; object member 'persistent' must have type boolean";
constexpr char16_t kExpectingSingleInteger[] = u"Invalid arguments; expecting a single integer";

// Made once, since every query looks them up.
const CefString kRequestKey(u"request");
const CefString kOnSuccessKey(u"onSuccess");
const CefString kOnFailureKey(u"onFailure");
const CefString kPersistentKey(u"persistent");

// An absent member is fine; a present one must have the type that `hasType` tests.
bool ReadOptionalMember(CefV8Value& options, const CefString& key, bool (CefV8Value::*hasType)(),
                        CefRefPtr<CefV8Value>& value) {
  // A member that is present but undefined, as in {onSuccess: undefined}, is not absent: it goes
  // on to the type test and fails it. For an absent member `value` is left empty, which the caller
  // takes as "not given".
  if (!options.HasValue(key)) return true;
  value = options.GetValue(key);
  return value && (value.get()->*hasType)();
}

}  // namespace

// `router` must not be null. router_ is declared before config_ and so is set first; config_ has
// to read through router_, because the parameter has been moved from by then.
QueryFunctionHandler::QueryFunctionHandler(CefRefPtr<QueryRouterImpl> router)
    : router_(std::move(router)), config_(router_->config()) {}

bool QueryFunctionHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>,
                                   const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                   CefString& exception) {
  if (name == config_.queryFunctionName) {
    Query(arguments, retval, exception);
    return true;
  }
  if (name == config_.cancelFunctionName) {
    Cancel(arguments, retval, exception);
    return true;
  }
  return false;
}

void QueryFunctionHandler::Query(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                 CefString& exception) {
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsObject()) {
    exception = kExpectingSingleObject;
    return;
  }
  CefV8Value& options = *arguments[0];
  // Each member is fetched once and the fetched value is kept, so the value that passed the type
  // test is the one used later, even if a getter would give another the next time.
  const CefRefPtr<CefV8Value> request = options.GetValue(kRequestKey);
  if (!request || !request->IsString()) {
    exception = kRequestMustBeString;
    return;
  }
  CefRefPtr<CefV8Value> successCallback;
  if (!ReadOptionalMember(options, kOnSuccessKey, &CefV8Value::IsFunction, successCallback)) {
    exception = kOnSuccessMustBeFunction;
    return;
  }
  CefRefPtr<CefV8Value> failureCallback;
  if (!ReadOptionalMember(options, kOnFailureKey, &CefV8Value::IsFunction, failureCallback)) {
    exception = kOnFailureMustBeFunction;
    return;
  }
  CefRefPtr<CefV8Value> persistent;
  if (!ReadOptionalMember(options, kPersistentKey, &CefV8Value::IsBool, persistent)) {
    exception = kPersistentMustBeBoolean;
    return;
  }

  // The members' getters are page script and may have released the context meanwhile.
  const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // This return and the next one leave both `retval` and `exception` untouched; the messages above
  // are only for wrong arguments.
  if (!context || !context->IsValid()) return;
  const std::int32_t contextId = GetContextId(context);
  const CefRefPtr<CefFrame> frame = context->GetFrame();
  const CefRefPtr<CefBrowser> browser = context->GetBrowser();
  if (contextId == 0 || !frame || !browser) return;

  // Without a 'persistent' member the pointer is empty and the query is not persistent. Callbacks
  // that were not given are handed on as empty pointers.
  const std::int32_t requestId =
      router_->StartQuery(browser, frame->GetIdentifier(), frame->IsMain(), contextId,
                          request->GetStringValue(), persistent && persistent->GetBoolValue(),
                          std::move(successCallback), std::move(failureCallback));
  // The page passes this number to the cancel function to drop the query.
  retval = CefV8Value::CreateInt(requestId);
}

void QueryFunctionHandler::Cancel(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                  CefString& exception) {
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsInt()) {
    exception = kExpectingSingleInteger;
    return;
  }
  const std::int32_t requestId = arguments[0]->GetIntValue();
  bool cancelled = false;
  // In a cancel message 0 stands for every query of the context, so a 0 from the page is kept from
  // reaching CancelQuery and simply gives false.
  if (requestId != 0) {
    const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    if (context && context->IsValid()) {
      const std::int32_t contextId = GetContextId(context);
      if (contextId != 0) {
        cancelled = router_->CancelQuery(context->GetBrowser(), contextId, requestId);
      }
    }
  }
  // A call with one integer gets a boolean and no exception, also when the context is gone:
  // `cancelled` is then still false.
  retval = CefV8Value::CreateBool(cancelled);
}

// `context` matters only until an id has been stored; later calls answer from contextId_ alone.
// The field is not reset when the context goes. Instead FindContext no longer finds the id, so the
// result is 0 and no second id is issued for the same handler.
std::int32_t QueryFunctionHandler::GetContextId(CefRefPtr<CefV8Context> context) {
  if (contextId_ == 0) {
    // A context that already has an id keeps it, so that it never holds two.
    contextId_ = router_->FindContextId(context);
    if (contextId_ == 0) contextId_ = router_->CreateContextId(context);
    return contextId_;
  }
  // Page script may have kept this function after its context went; queries registered for
  // a forgotten context could never be dropped.
  return router_->FindContext(contextId_) ? contextId_ : 0;
}
