#include "standin/webkit/extension/idle_accounting.h"

#include <webkit2/webkit-web-extension.h>

namespace webkit_extension {

namespace {

constexpr char kIdleDoneMessage[] = "tessaly.idle-done";

}  // namespace

IdleAccounting::~IdleAccounting() {
  if (answerSource_) g_source_remove(answerSource_);
}

void IdleAccounting::Await(PageBrowser& browser, int request) {
  requests_.push_back({&browser, request});
}

void IdleAccounting::Forget(PageBrowser& browser) {
  std::erase_if(requests_,
                [&](const Request& request) { return request.browser.get() == &browser; });
}

void IdleAccounting::AnswerWhenIdle() {
  if (requests_.empty() || answerSource_) return;
  answerSource_ = g_idle_add_full(G_PRIORITY_LOW, &IdleAccounting::OnAnswer, this, nullptr);
}

gboolean IdleAccounting::OnAnswer(gpointer data) {
  auto* self = static_cast<IdleAccounting*>(data);
  self->answerSource_ = 0;
  if (self->requests_.empty() || self->pendingTasks_.load(std::memory_order_acquire) > 0) {
    return G_SOURCE_REMOVE;
  }
  // A page's timeout is work the renderer has queued: what it does (a query, a navigation)
  // belongs to the work before idle, as in the stand-in engine.
  for (const auto& [js, context] : self->contexts_) {
    if (context->IsValid() && context->waitingTimeouts() > 0) return G_SOURCE_REMOVE;
  }
  // Not on the page's channel: a navigation the page's work started asks the UI process on the
  // engine's connection too, so the UI hears of the navigation before it hears that the page is
  // idle.
  std::vector<Request> answered;
  answered.swap(self->requests_);
  for (const Request& request : answered) {
    webkit_web_page_send_message_to_view(
        request.browser->page(),
        webkit_user_message_new(kIdleDoneMessage, g_variant_new("(i)", request.request)), nullptr,
        nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace webkit_extension
