// A task that hands one answer of the browser process to the router on the renderer thread.
#pragma once

#include <cstdint>

#include "engine/cef_string.h"
#include "engine/cef_task.h"
#include "router/query_router_impl.h"

class DeliveryTask final : public CefRefCounted<CefTask> {
 public:
  static CefRefPtr<DeliveryTask> Success(CefRefPtr<QueryRouterImpl> router,
                                         std::int32_t browserId, std::int32_t contextId,
                                         std::int32_t requestId, CefString response);
  static CefRefPtr<DeliveryTask> Failure(CefRefPtr<QueryRouterImpl> router,
                                         std::int32_t browserId, std::int32_t contextId,
                                         std::int32_t requestId, std::int32_t errorCode,
                                         CefString errorMessage);

  void Execute() override;

 private:
  DeliveryTask(CefRefPtr<QueryRouterImpl> router, std::int32_t browserId, std::int32_t contextId,
               std::int32_t requestId, bool succeeded, std::int32_t errorCode, CefString text);

  // Keeps the router alive until the answer has been delivered.
  CefRefPtr<QueryRouterImpl> router_;
  std::int32_t browserId_;
  std::int32_t contextId_;
  std::int32_t requestId_;
  bool succeeded_;
  std::int32_t errorCode_;
  CefString text_;  // the response, or the error message
};
