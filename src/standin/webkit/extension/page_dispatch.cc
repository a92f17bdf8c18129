/*
 * Carries out what the UI process asks of one page, in the page's web process.
 * WebHost::OnPageFrame makes a dispatcher for one channel frame, and the wire layer picks the
 * method to call. An eval and a misdirected message are answered at once on the same channel,
 * while idle answers are left to the host, which gives them after other work. The dispatcher
 * shares the host's state and keeps none of its own between frames.
 */
#include "standin/webkit/extension/page_dispatch.h"

#include <charconv>
#include <string>

#include "standin/webkit/extension/problem_report.h"
#include "standin/webkit/extension/web_host.h"

namespace webkit_extension {

void PageDispatch::OnMessage(int browser, wire::Frame& frame) {
  // The id in the message must be the page's own: a message for browser 7 that arrives at the page
  // of browser 3 is reported, answered with a kError frame, and never reaches the handler.
  if (browser != browser_->GetIdentifier()) {
    const std::string problem = "a message for browser " + std::to_string(browser) +
                                " reached the page of browser " +
                                std::to_string(browser_->GetIdentifier()) + " and was dropped";
    ReportProblem(problem);
    CefRefPtr<CefListValue> error = CefListValue::Create();
    error->SetString(0, CefString(problem));
    browser_->channel().Send(wire::FrameKind::kError, error);
    return;
  }
  CefRefPtr<CefProcessMessage> message = wire::TakeProcessMessage(frame);
  if (CefRefPtr<CefRenderProcessHandler> handler = host_.handler()) {
    handler->OnProcessMessageReceived(browser_, PID_BROWSER, message);
  }
}

void PageDispatch::OnEval(const wire::EvalRequest& eval, wire::Frame&) {
  // The target is either the word "main" or a frame id in decimal. Whichever way is taken, a frame
  // that is not found leaves this null, and the request still gets its reply.
  PageFrame* target = nullptr;
  if (eval.frame == "main") {
    CefRefPtr<CefFrame> main = browser_->GetMainFrame();
    target = main ? browser_->FindFrame(main->GetIdentifier()) : nullptr;
  } else {
    std::int64_t id = 0;
    const char* end = eval.frame.data() + eval.frame.size();
    auto [stop, error] = std::from_chars(eval.frame.data(), end, id);
    // The whole text must be a number: "12" looks up frame 12, while "12x" stops before its end
    // and an empty or overflowing text sets an error, so neither reaches FindFrame.
    if (error == std::errc() && stop == end) target = browser_->FindFrame(id);
  }
  CefRefPtr<FrameContext> context = target ? target->context() : nullptr;
  std::string text;
  bool ok = false;
  if (context && context->IsValid()) {
    ok = context->EvalToJson(eval.code, text);
  } else {
    text = "no document in browser " + std::to_string(eval.browser) + ", frame " + eval.frame;
  }
  // Sent for success and failure alike, so the asker is not left waiting. Slot 0 matches the reply
  // to its request, slot 1 tells a result from a problem, and slot 2 holds the text of either.
  CefRefPtr<CefListValue> reply = CefListValue::Create();
  reply->SetInt(0, eval.request);
  reply->SetBool(1, ok);
  reply->SetString(2, CefString(text));
  browser_->channel().Send(wire::FrameKind::kEvalResult, reply);
}

void PageDispatch::OnIdle(int request, bool collectGarbage) {
  // Collecting comes first, so that the idle answer for this request follows the collection.
  if (collectGarbage) host_.CollectGarbage();
  host_.AwaitIdle(*browser_, request);
}

void PageDispatch::OnQuit() { host_.ClosePage(*browser_); }

void PageDispatch::OnNotTaken(wire::FrameKind kind) {
  ReportProblem("dropped a frame of kind " + std::to_string(static_cast<int>(kind)) +
                ", which a page does not take");
}

}  // namespace webkit_extension
