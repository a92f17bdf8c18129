// The renderer side of the query bridge: `cefQuery` and `cefQueryCancel` in every context, the
// queries that wait for the browser process, and the delivery of its answers.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_browser.h"
#include "engine/cef_process_message.h"
#include "engine/cef_string.h"
#include "engine/cef_v8.h"

// The names the host's pages call the functions by.
inline constexpr char16_t kDefaultQueryFunctionName[] = u"cefQuery";
inline constexpr char16_t kDefaultCancelFunctionName[] = u"cefQueryCancel";

struct QueryRouterConfig {
  CefString queryFunctionName = kDefaultQueryFunctionName;
  CefString cancelFunctionName = kDefaultCancelFunctionName;
};

class QueryRouter : public virtual CefBase {
 public:
  // Empty when either function name is empty.
  static CefRefPtr<QueryRouter> Create(QueryRouterConfig config);

  // Pending queries of a context, of a browser, or of all (empty arguments widen the count).
  virtual int CountPending(CefRefPtr<CefBrowser> browser, CefRefPtr<CefV8Context> context) = 0;
  // Installs the query and cancel functions in a new context.
  virtual void HandleContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context) = 0;
  // Drops the context's pending queries and tells the browser process.
  virtual void HandleContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context) = 0;
  // True when the message was an answer to a query (delivered later, in a task).
  virtual bool HandleProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                    CefRefPtr<CefProcessMessage> message) = 0;
};
