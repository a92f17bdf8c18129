// What a renderer does with each frame its browser process sends, handed to it by kind with the
// arguments by their meaning. Only frames that FrameDecoder handed out come here: it has checked
// every entry that protocol.h lists for the kind, so reading them cannot fail and no handler
// checks them again.
#pragma once

#include <string>

#include "engine/cef_process_message.h"
#include "standin/wire/protocol.h"

namespace wire {

struct EvalRequest {
  int request;
  int browser;
  std::string frame;  // "main" or a frame id
  CefString code;
};

class RendererFrameHandler {
 public:
  // Each kind not overridden goes to OnNotTaken.
  virtual void OnOpenBrowser(int browser);
  virtual void OnCloseBrowser(int browser);
  virtual void OnLoad(int browser, std::string url, std::string html);
  virtual void OnResource(std::string url, std::string html);
  // `frame` is the kMessage frame, for a handler that passes it on unchanged or reads its
  // message with TakeProcessMessage.
  virtual void OnMessage(int browser, Frame& frame);
  // `frame` is the kEval frame, for a handler that passes it on.
  virtual void OnEval(const EvalRequest& eval, Frame& frame);
  // kIdle, or kCollectGarbage when `collectGarbage`.
  virtual void OnIdle(int request, bool collectGarbage);
  virtual void OnQuit();
  // A PNG of the browser's view written to `path`, answered with kScreenshotDone.
  virtual void OnScreenshot(int request, int browser, std::string path);
  // A frame of a kind this handler does not take, or that a renderer never takes.
  virtual void OnNotTaken(FrameKind kind) = 0;

 protected:
  ~RendererFrameHandler() = default;
};

// Hands a frame that FrameDecoder handed out to the handler for its kind.
void DispatchRendererFrame(Frame& frame, RendererFrameHandler& handler);

// The process message a kMessage frame carries. Its name and arguments move out of the frame,
// which is not read again after this.
CefRefPtr<CefProcessMessage> TakeProcessMessage(Frame& frame);

}  // namespace wire
