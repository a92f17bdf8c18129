#include "router/query_function_handler.h"

#include <utility>

#include "router/argument_errors.h"

namespace {

// Made once, since every query looks them up.
const CefString kRequestKey(u"request");
const CefString kOnSuccessKey(u"onSuccess");
const CefString kOnFailureKey(u"onFailure");
const CefString kPersistentKey(u"persistent");

// An absent member is fine; a present one must have the type that `hasType` tests.
bool ReadOptionalMember(CefV8Value& options, const CefString& key,
                        bool (CefV8Value::*hasType)(), CefRefPtr<CefV8Value>& value) {
  if (!options.HasValue(key)) return true;
  value = options.GetValue(key);
  return value && (value.get()->*hasType)();
}

}  // namespace

QueryFunctionHandler::QueryFunctionHandler(CefRefPtr<QueryRouterImpl> router)
    : router_(std::move(router)), config_(router_->config()) {}

bool QueryFunctionHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>,
                                   const CefV8ValueList& arguments,
                                   CefRefPtr<CefV8Value>& retval, CefString& exception) {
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
    exception = argument_errors::kExpectingSingleObject;
    return;
  }
  CefV8Value& options = *arguments[0];
  const CefRefPtr<CefV8Value> request = options.GetValue(kRequestKey);
  if (!request || !request->IsString()) {
    exception = argument_errors::kRequestMustBeString;
    return;
  }
  CefRefPtr<CefV8Value> successCallback;
  if (!ReadOptionalMember(options, kOnSuccessKey, &CefV8Value::IsFunction, successCallback)) {
    exception = argument_errors::kOnSuccessMustBeFunction;
    return;
  }
  CefRefPtr<CefV8Value> failureCallback;
  if (!ReadOptionalMember(options, kOnFailureKey, &CefV8Value::IsFunction, failureCallback)) {
    exception = argument_errors::kOnFailureMustBeFunction;
    return;
  }
  CefRefPtr<CefV8Value> persistent;
  if (!ReadOptionalMember(options, kPersistentKey, &CefV8Value::IsBool, persistent)) {
    exception = argument_errors::kPersistentMustBeBoolean;
    return;
  }

  // The members' getters are page script and may have released the context meanwhile.
  const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context || !context->IsValid()) return;
  const std::int32_t contextId = GetContextId(context);
  const CefRefPtr<CefFrame> frame = context->GetFrame();
  const CefRefPtr<CefBrowser> browser = context->GetBrowser();
  if (contextId == 0 || !frame || !browser) return;

  const std::int32_t requestId = router_->StartQuery(
      browser, frame->GetIdentifier(), frame->IsMain(), contextId, request->GetStringValue(),
      persistent && persistent->GetBoolValue(), std::move(successCallback),
      std::move(failureCallback));
  retval = CefV8Value::CreateInt(requestId);
}

void QueryFunctionHandler::Cancel(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                  CefString& exception) {
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsInt()) {
    exception = argument_errors::kExpectingSingleInteger;
    return;
  }
  const std::int32_t requestId = arguments[0]->GetIntValue();
  bool cancelled = false;
  if (requestId != 0) {
    const CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    if (context && context->IsValid()) {
      const std::int32_t contextId = GetContextId(context);
      if (contextId != 0) {
        cancelled = router_->CancelQueries(context->GetBrowser(), contextId, requestId);
      }
    }
  }
  retval = CefV8Value::CreateBool(cancelled);
}

std::int32_t QueryFunctionHandler::GetContextId(CefRefPtr<CefV8Context> context) {
  if (contextId_ == 0) {
    // A context that already has an id keeps it, so that it never holds two.
    contextId_ = router_->FindContextId(context, false);
    if (contextId_ == 0) contextId_ = router_->CreateContextId(context);
    return contextId_;
  }
  // Page script may have kept this function after its context went; queries registered for
  // a forgotten context could never be dropped.
  return router_->FindContext(contextId_) ? contextId_ : 0;
}
