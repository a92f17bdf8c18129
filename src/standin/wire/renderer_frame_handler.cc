/*
 * Turns a decoded frame into one call on a handler: the kind picks the method and the entries of
 * the argument list become its parameters. The handler bodies here are defaults that pass their
 * kind to OnNotTaken, so a subclass overrides what it takes and hears of the rest in one place. A
 * handler given a kMessage frame may forward it or empty it with TakeProcessMessage, but
 * forwarding has to come first.
 */
#include "standin/wire/renderer_frame_handler.h"

#include <utility>
#include <variant>

#include "standin/core/value_storage.h"

namespace wire {

void RendererFrameHandler::OnOpenBrowser(int) { OnNotTaken(FrameKind::kOpenBrowser); }
void RendererFrameHandler::OnCloseBrowser(int) { OnNotTaken(FrameKind::kCloseBrowser); }
void RendererFrameHandler::OnLoad(int, std::string, std::string) { OnNotTaken(FrameKind::kLoad); }
void RendererFrameHandler::OnResource(std::string, std::string) {
  OnNotTaken(FrameKind::kResource);
}
void RendererFrameHandler::OnMessage(int, Frame&) { OnNotTaken(FrameKind::kMessage); }
void RendererFrameHandler::OnEval(const EvalRequest&, Frame&) { OnNotTaken(FrameKind::kEval); }
// Two kinds share this method, so the flag is turned back into the kind the frame had.
void RendererFrameHandler::OnIdle(int, bool collectGarbage) {
  OnNotTaken(collectGarbage ? FrameKind::kCollectGarbage : FrameKind::kIdle);
}
void RendererFrameHandler::OnQuit() { OnNotTaken(FrameKind::kQuit); }
void RendererFrameHandler::OnScreenshot(int, int, std::string) {
  OnNotTaken(FrameKind::kScreenshot);
}

void DispatchRendererFrame(Frame& frame, RendererFrameHandler& handler) {
  const CefListValue& args = *frame.args;
  switch (frame.kind) {
    case FrameKind::kOpenBrowser: return handler.OnOpenBrowser(args.GetInt(0));
    case FrameKind::kCloseBrowser: return handler.OnCloseBrowser(args.GetInt(0));
    case FrameKind::kLoad:
      return handler.OnLoad(args.GetInt(0), args.GetString(1).ToString(),
                            args.GetString(2).ToString());
    case FrameKind::kResource:
      return handler.OnResource(args.GetString(0).ToString(), args.GetString(1).ToString());
    // Only entry 0 is read here; the name and the arguments stay in entries 1 and 2 for
    // TakeProcessMessage.
    case FrameKind::kMessage: return handler.OnMessage(args.GetInt(0), frame);
    case FrameKind::kEval:
      return handler.OnEval(EvalRequest{args.GetInt(0), args.GetInt(1),
                                        args.GetString(2).ToString(), args.GetString(3)},
                            frame);
    case FrameKind::kIdle: return handler.OnIdle(args.GetInt(0), false);
    case FrameKind::kCollectGarbage: return handler.OnIdle(args.GetInt(0), true);
    case FrameKind::kQuit: return handler.OnQuit();
    case FrameKind::kScreenshot:
      return handler.OnScreenshot(args.GetInt(0), args.GetInt(1), args.GetString(2).ToString());
    default: return handler.OnNotTaken(frame.kind);
  }
}

CefRefPtr<CefProcessMessage> TakeProcessMessage(Frame& frame) {
  // Entries refers to the list's own storage, so the moves below empty the frame instead of
  // copying its contents. Entry 1 must hold a string and entry 2 a list, or std::get throws.
  engine::ListEntries& entries = engine::ValueAccess::Entries(*frame.args);
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(std::move(std::get<CefString>(entries[1].value)));
  engine::ValueAccess::Entries(*message->GetArgumentList()) =
      std::move(engine::ValueAccess::Entries(*std::get<CefRefPtr<CefListValue>>(entries[2].value)));
  return message;
}

}  // namespace wire
