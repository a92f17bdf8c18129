// One web page of the web process as the engine interface's browser: its frames, and its
// channel to the UI process, which names the host's browser id for it.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/cef_browser.h"
#include "standin/webkit/common/main_loop_channel.h"
#include "standin/webkit/extension/page_frame.h"

namespace webkit_extension {

class PageBrowser final : public CefRefCounted<CefBrowser> {
 public:
  // What its channel brings goes to the process's host.
  explicit PageBrowser(WebKitWebPage* page);
  ~PageBrowser() override;

  // -1 until the page's channel has come.
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFrame(std::int64_t identifier) override;
  std::size_t GetFrameCount() override { return frames_.size(); }
  void GetFrameIdentifiers(std::vector<std::int64_t>& identifiers) override;
  bool SendProcessMessage(CefProcessId targetProcess,
                          CefRefPtr<CefProcessMessage> message) override;

  // Null once the page has gone.
  WebKitWebPage* page() const { return page_; }
  void PageGone() { page_ = nullptr; }
  bool IsOpen() const { return !closed_; }
  void SetIdentifier(int id) { id_ = id; }
  webkit_common::MainLoopChannel& channel() { return channel_; }

  // The frame for WebKit's frame, made on first sight; its parent found from the document's
  // `window.parent` among the frames known.
  PageFrame& FrameFor(WebKitFrame* frame);
  PageFrame* FindFrame(std::int64_t identifier) const;
  void RemoveFrame(std::int64_t identifier) { frames_.erase(identifier); }
  // Sub-frames before the frames that hold them, the main frame last.
  std::vector<CefRefPtr<PageFrame>> FramesInnermostFirst() const;
  // Frames invalidated, channel closed; nothing is sent any more.
  void Close();

 private:
  std::int64_t ParentOf(WebKitFrame* frame) const;

  WebKitWebPage* page_;  // not owned: the host watches it
  int id_ = -1;
  bool closed_ = false;
  std::map<std::int64_t, CefRefPtr<PageFrame>> frames_;
  webkit_common::MainLoopChannel channel_;
};

}  // namespace webkit_extension
