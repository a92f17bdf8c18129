// The native side of one context's query and cancel functions.
#pragma once

#include <cstdint>

#include "engine/cef_v8.h"
#include "router/query_router_impl.h"

class QueryFunctionHandler final : public CefRefCounted<CefV8Handler> {
 public:
  explicit QueryFunctionHandler(CefRefPtr<QueryRouterImpl> router);

  // Serves the two functions named in the router's configuration; false for any other name.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  void Query(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);
  void Cancel(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception);
  // The id of the context the functions were first called in, issued at that first call;
  // 0 once that context has been released.
  std::int32_t GetContextId(CefRefPtr<CefV8Context> context);

  // Keeps the router alive while the context's functions exist.
  CefRefPtr<QueryRouterImpl> router_;
  QueryRouterConfig config_;
  std::int32_t contextId_ = 0;
};
