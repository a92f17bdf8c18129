/*
 * Packs one answer of the browser process into an object that can be posted and acted on later.
 * Success and Failure are the ways to build one from outside, since the constructor is private.
 * Execute then passes the stored ids and text to the router's matching delivery method.
 */
#include "router/delivery_task.h"

#include <utility>

DeliveryTask::DeliveryTask(CefRefPtr<QueryRouterImpl> router, std::int32_t browserId,
                           std::int32_t contextId, std::int32_t requestId, bool succeeded,
                           std::int32_t errorCode, CefString text)
    : router_(std::move(router)),
      browserId_(browserId),
      contextId_(contextId),
      requestId_(requestId),
      succeeded_(succeeded),
      errorCode_(errorCode),
      text_(std::move(text)) {}

CefRefPtr<DeliveryTask> DeliveryTask::Success(CefRefPtr<QueryRouterImpl> router,
                                              std::int32_t browserId, std::int32_t contextId,
                                              std::int32_t requestId, CefString response) {
  // The 0 only fills the error code field, which Execute does not read for a success.
  return new DeliveryTask(std::move(router), browserId, contextId, requestId, true, 0,
                          std::move(response));
}

CefRefPtr<DeliveryTask> DeliveryTask::Failure(CefRefPtr<QueryRouterImpl> router,
                                              std::int32_t browserId, std::int32_t contextId,
                                              std::int32_t requestId, std::int32_t errorCode,
                                              CefString errorMessage) {
  return new DeliveryTask(std::move(router), browserId, contextId, requestId, false, errorCode,
                          std::move(errorMessage));
}

// The query is looked up by its ids only now, so an answer whose query was removed after the task
// was posted finds no entry and calls nothing.
void DeliveryTask::Execute() {
  if (succeeded_) {
    router_->DeliverSuccess(browserId_, contextId_, requestId_, text_);
  } else {
    router_->DeliverFailure(browserId_, contextId_, requestId_, errorCode_, text_);
  }
}
