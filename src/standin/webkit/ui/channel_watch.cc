#include "standin/webkit/ui/channel_watch.h"

#include <glib-unix.h>

#include <utility>

namespace webkit_ui {

ChannelWatch::ChannelWatch(int fd, FrameHandler onFrame, ClosedHandler onClosed)
    : channel_(fd), onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)) {
  // Below the engine's own work: what the engine has to tell (a navigation a page started, a
  // load that began) is handled before the next frame, so no frame overtakes it.
  readSource_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, fd,
                                   static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   &ChannelWatch::OnReadable, this, nullptr);
}

ChannelWatch::~ChannelWatch() {
  *alive_ = false;
  if (readSource_) g_source_remove(readSource_);
  if (drainSource_) g_source_remove(drainSource_);
}

bool ChannelWatch::Send(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  if (closed_) return false;
  const bool sent = channel_.Send(wire::Frame{kind, args ? args : CefListValue::Create()});
  // A send that waited for room took in what the peer sent meanwhile; the socket may not become
  // readable again for those frames, so they are handed out on the next turn of the loop.
  if (!drainSource_) drainSource_ = g_idle_add(&ChannelWatch::OnDrainLater, this);
  return sent;
}

gboolean ChannelWatch::OnReadable(gint, GIOCondition, gpointer self) {
  auto* watch = static_cast<ChannelWatch*>(self);
  std::shared_ptr<bool> alive = watch->alive_;
  watch->channel_.ReadAvailable();
  if (!watch->Drain()) return G_SOURCE_REMOVE;
  if (!watch->channel_.Closed()) return G_SOURCE_CONTINUE;
  watch->readSource_ = 0;
  watch->ReportClosed();
  return G_SOURCE_REMOVE;
}

gboolean ChannelWatch::OnDrainLater(gpointer self) {
  auto* watch = static_cast<ChannelWatch*>(self);
  watch->drainSource_ = 0;
  watch->Drain();
  return G_SOURCE_REMOVE;
}

bool ChannelWatch::Drain() {
  std::shared_ptr<bool> alive = alive_;
  while (*alive) {
    std::optional<wire::Frame> frame = channel_.NextFrame();
    if (!frame) break;
    onFrame_(*frame);
  }
  return *alive;
}

void ChannelWatch::ReportClosed() {
  if (closed_) return;
  closed_ = true;
  if (onClosed_) onClosed_();
}

}  // namespace webkit_ui
