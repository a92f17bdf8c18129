// A wire channel read on the GLib main loop: each whole frame that arrives goes to a handler,
// and the end of the stream to another.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

#include "standin/wire/protocol.h"

namespace webkit_ui {

class ChannelWatch {
 public:
  using FrameHandler = std::function<void(wire::Frame& frame)>;
  using ClosedHandler = std::function<void()>;

  // Owns `fd`. The handlers run on the main loop; either may destroy the watch.
  ChannelWatch(int fd, FrameHandler onFrame, ClosedHandler onClosed);
  ~ChannelWatch();
  ChannelWatch(const ChannelWatch&) = delete;
  ChannelWatch& operator=(const ChannelWatch&) = delete;

  // False once the peer is gone or the frame cannot be encoded.
  bool Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  bool Closed() const { return closed_; }

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnDrainLater(gpointer self);
  // Hands out the frames taken in so far; false when the watch went meanwhile.
  bool Drain();
  void ReportClosed();

  wire::Channel channel_;
  FrameHandler onFrame_;
  ClosedHandler onClosed_;
  guint readSource_ = 0;
  guint drainSource_ = 0;
  bool closed_ = false;
  // Cleared when the watch goes, so that a handler that destroyed it is noticed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit_ui
