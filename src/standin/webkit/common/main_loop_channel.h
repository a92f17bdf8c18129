// A wire channel read on the GLib main loop, as both processes of the WebKit back end use it:
// the UI's channels to the host and to each page, and a page's end in the web process. Each
// whole frame that arrives goes to a handler, and the end of the stream to another. The
// descriptor may come after the channel is made (a page's comes in a message of the UI's);
// what is sent before it waits, in order, up to a bound.
#pragma once

#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "standin/wire/protocol.h"

namespace webkit_common {

class MainLoopChannel {
 public:
  using FrameHandler = std::function<void(wire::Frame& frame)>;
  using ClosedHandler = std::function<void()>;

  // A peer whose descriptor never comes must not hold what is sent to it for ever: a page script
  // that logs in a loop would grow the web process without end. Well above what a page sends
  // before its first load ends.
  static constexpr std::size_t kMaxWaitingFrames = 4096;

  // The handlers run on the main loop, the reads at `readPriority`; either handler may destroy
  // the channel.
  MainLoopChannel(FrameHandler onFrame, ClosedHandler onClosed, int readPriority);
  ~MainLoopChannel();
  MainLoopChannel(const MainLoopChannel&) = delete;
  MainLoopChannel& operator=(const MainLoopChannel&) = delete;

  // Takes the descriptor, reads it from now on, and sends what waited for it; false (and the
  // descriptor closed) when the channel has one already or has closed.
  bool Attach(int fd);
  bool Attached() const { return channel_ != nullptr; }
  // Written at once once attached; before that, kept in order while fewer than
  // kMaxWaitingFrames wait. False when the frame is dropped: the channel has closed, the peer is
  // gone, the frame cannot be encoded, or too many wait. `args` may be empty.
  bool Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // Stops reading and closes the socket; what was sent is written already, what is sent from now
  // on is dropped.
  void Close();
  // Closed, or its stream has ended and every frame before the end has been handed out.
  bool Closed() const { return closed_; }

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
  static gboolean OnDrainLater(gpointer self);
  // Hands out the frames taken in so far; false when the channel went meanwhile.
  bool Drain();
  void DrainLater();
  void ReportClosed();

  FrameHandler onFrame_;
  ClosedHandler onClosed_;
  int readPriority_;
  std::unique_ptr<wire::Channel> channel_;
  guint readSource_ = 0;
  guint drainSource_ = 0;
  bool closed_ = false;
  bool reportedOverflow_ = false;
  std::deque<wire::Frame> waiting_;
  // Cleared when the channel goes, so that a handler that destroyed it is noticed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit_common
