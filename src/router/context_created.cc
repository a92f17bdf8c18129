/*
 * Gives each new script context its query and cancel functions, both served by one handler that
 * passes calls to this router.
 */
#include "router/query_function_handler.h"
#include "router/query_router_impl.h"

namespace {

// Page script can neither overwrite nor delete the functions, and they stay out of property
// enumeration.
constexpr CefV8PropertyAttribute kFixedFunction = V8_PROPERTY_ATTRIBUTE_READONLY |
                                                   V8_PROPERTY_ATTRIBUTE_DONTENUM |
                                                   V8_PROPERTY_ATTRIBUTE_DONTDELETE;

}  // namespace

void QueryRouterImpl::HandleContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                           CefRefPtr<CefV8Context> context) {
  // Entered, so that the functions are made in this context whoever calls.
  if (!context || !context->Enter()) return;
  if (CefRefPtr<CefV8Value> global = context->GetGlobal()) {
    CefRefPtr<QueryFunctionHandler> handler = new QueryFunctionHandler(this);
    for (const CefString* name : {&config_.queryFunctionName, &config_.cancelFunctionName}) {
      global->SetValue(*name, CefV8Value::CreateFunction(*name, handler), kFixedFunction);
    }
  }
  // Balances the Enter above, and is reached even when the context has no global object.
  context->Exit();
}
