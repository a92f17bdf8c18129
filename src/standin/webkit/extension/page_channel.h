// A page's end of the channel to the UI process: wire frames over the socket the UI hands the
// page in its "tessaly.channel" message, read in the web process's main loop. What the page
// sends before that message arrives waits here, up to a bound.
#pragma once

#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "standin/wire/protocol.h"

namespace webkit_extension {

class PageChannel {
 public:
  using FrameHandler = std::function<void(wire::Frame& frame)>;
  using CloseHandler = std::function<void()>;

  PageChannel(FrameHandler onFrame, CloseHandler onClosed);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Takes the descriptor and sends what waited for it; false (and the descriptor closed) when
  // the page has a channel already or had one that closed.
  bool Attach(int fd);
  bool Attached() const { return channel_ != nullptr; }
  // Sent at once once attached; before that, kept in order while fewer than kMaxWaitingFrames
  // wait. `args` may be empty.
  void Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // Stops reading; what was sent is written already. Frames sent afterwards are dropped.
  void Close();

 private:
  // A page whose channel never comes must not hold its output for ever: a script that logs in
  // a loop would grow the web process without end. Well above what a page sends before its
  // first load ends.
  static constexpr std::size_t kMaxWaitingFrames = 4096;

  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);

  FrameHandler onFrame_;
  CloseHandler onClosed_;
  std::unique_ptr<wire::Channel> channel_;
  guint watch_ = 0;
  bool closed_ = false;
  bool reportedOverflow_ = false;
  std::deque<wire::Frame> waiting_;
  // Lets the reader notice that a handler destroyed this channel.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit_extension
