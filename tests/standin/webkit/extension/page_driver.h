// A minimal UI process for the extension's tests: one WebKit view in an off-screen window, whose
// page gets the channel's other end from this process, loads pages from memory, and has its
// navigations decided by the extension. Frames the page sends are collected as they come.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/wire/protocol.h"

namespace webkit_test {

struct Decision {
  std::string url;
  bool cancelled;
};

class PageDriver {
 public:
  // Loads the extension from `extensionsDirectory` (a folder that holds it, and the
  // config.ini it reads); the page takes browser id `browser`.
  PageDriver(const std::filesystem::path& extensionsDirectory, int browser);
  ~PageDriver();
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;

  void LoadHtml(const std::string& html, const std::string& url);
  bool Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // Runs the main loop until `done` holds (checked after every event) or `timeoutMs` passes.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000);
  // Runs until the page has sent a frame of `kind` after `from` (an index into frames()).
  std::optional<wire::Frame> WaitFor(wire::FrameKind kind, std::size_t from = 0,
                                     int timeoutMs = 10000);
  // Runs until the main frame's load was reported and the page answered an idle request.
  bool LoadAndSettle(const std::string& html, const std::string& url);
  bool Idle(wire::FrameKind kind = wire::FrameKind::kIdle);
  // Runs code in the main frame: ok and the JSON text, or the exception's text.
  std::pair<bool, std::string> Eval(const std::string& code, const std::string& frame = "main");

  const std::vector<wire::Frame>& frames() const { return frames_; }
  const std::vector<Decision>& decisions() const { return decisions_; }
  // The renderer messages of this name sent so far, as their argument lists.
  std::vector<CefRefPtr<CefListValue>> Messages(const std::string& name) const;
  // The console lines sent so far, as "level: text".
  std::vector<std::string> ConsoleLines() const;
  bool ChannelClosed() const { return channel_ && channel_->Closed(); }

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);

  int browser_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<wire::Channel> channel_;
  guint watch_ = 0;
  int nextRequest_ = 1;
  std::vector<wire::Frame> frames_;
  std::vector<Decision> decisions_;
  std::string extensionsDirectory_;
};

}  // namespace webkit_test
