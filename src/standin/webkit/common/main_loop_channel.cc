#include "standin/webkit/common/main_loop_channel.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

namespace webkit_common {

MainLoopChannel::MainLoopChannel(FrameHandler onFrame, ClosedHandler onClosed, int readPriority)
    : onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)), readPriority_(readPriority) {}

MainLoopChannel::~MainLoopChannel() {
  *alive_ = false;
  if (readSource_) g_source_remove(readSource_);
  if (drainSource_) g_source_remove(drainSource_);
}

bool MainLoopChannel::Attach(int fd) {
  if (channel_ || closed_) {
    close(fd);
    return false;
  }
  channel_ = std::make_unique<wire::Channel>(fd);
  readSource_ = g_unix_fd_add_full(readPriority_, fd,
                                   static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   &MainLoopChannel::OnReadable, this, nullptr);
  std::deque<wire::Frame> waiting;
  waiting.swap(waiting_);
  for (wire::Frame& frame : waiting) channel_->Send(frame);
  if (!waiting.empty()) DrainLater();
  return true;
}

bool MainLoopChannel::Send(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  if (closed_) return false;
  wire::Frame frame{kind, args ? std::move(args) : CefListValue::Create()};
  if (channel_) {
    const bool sent = channel_->Send(frame);
    DrainLater();
    return sent;
  }
  if (waiting_.size() >= kMaxWaitingFrames) {
    if (!reportedOverflow_) {
      std::fprintf(stderr,
                   "tessaly-webkit: the peer has no channel yet; dropping what is sent to it "
                   "beyond %zu frames\n",
                   kMaxWaitingFrames);
      reportedOverflow_ = true;
    }
    return false;
  }
  waiting_.push_back(std::move(frame));
  return true;
}

void MainLoopChannel::Close() {
  closed_ = true;
  waiting_.clear();
  if (readSource_) g_source_remove(readSource_);
  readSource_ = 0;
  if (drainSource_) g_source_remove(drainSource_);
  drainSource_ = 0;
  // The peer learns of the close from the end of the stream (the UI lets a page's view go then),
  // so the socket goes now, not with this object. Nothing is held back: no batch is open here,
  // so every frame was written when it was sent.
  channel_.reset();
}

// A send that waited for room took in what the peer sent meanwhile; the socket may not become
// readable again for those frames, so they are handed out on a later turn of the loop.
void MainLoopChannel::DrainLater() {
  if (!drainSource_) drainSource_ = g_idle_add(&MainLoopChannel::OnDrainLater, this);
}

gboolean MainLoopChannel::OnReadable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<MainLoopChannel*>(data);
  self->channel_->ReadAvailable();
  if (!self->Drain()) return G_SOURCE_REMOVE;
  if (self->closed_) return G_SOURCE_REMOVE;
  if (!self->channel_->Closed()) return G_SOURCE_CONTINUE;
  self->readSource_ = 0;
  self->ReportClosed();
  return G_SOURCE_REMOVE;
}

gboolean MainLoopChannel::OnDrainLater(gpointer data) {
  auto* self = static_cast<MainLoopChannel*>(data);
  self->drainSource_ = 0;
  self->Drain();
  return G_SOURCE_REMOVE;
}

bool MainLoopChannel::Drain() {
  std::shared_ptr<bool> alive = alive_;
  while (*alive && !closed_) {
    std::optional<wire::Frame> frame = channel_->NextFrame();
    if (!frame) break;
    onFrame_(*frame);
  }
  return *alive;
}

void MainLoopChannel::ReportClosed() {
  closed_ = true;
  waiting_.clear();
  if (drainSource_) g_source_remove(drainSource_);
  drainSource_ = 0;
  if (onClosed_) onClosed_();
}

}  // namespace webkit_common
