#include "standin/webkit/extension/page_channel.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace webkit_extension {

PageChannel::PageChannel(FrameHandler onFrame, CloseHandler onClosed)
    : onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)) {}

PageChannel::~PageChannel() {
  *alive_ = false;
  if (watch_) g_source_remove(watch_);
}

bool PageChannel::Attach(int fd) {
  if (channel_ || closed_) {
    close(fd);
    return false;
  }
  channel_ = std::make_unique<wire::Channel>(fd);
  watch_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                         &PageChannel::OnReadable, this);
  std::deque<wire::Frame> waiting;
  waiting.swap(waiting_);
  for (wire::Frame& frame : waiting) channel_->Send(frame);
  return true;
}

void PageChannel::Send(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  wire::Frame frame{kind, args ? std::move(args) : CefListValue::Create()};
  if (closed_) return;
  if (channel_) {
    channel_->Send(frame);
    return;
  }
  if (waiting_.size() >= kMaxWaitingFrames) {
    if (!reportedOverflow_) {
      std::fprintf(stderr,
                   "tessaly-webkit-extension: the page has no channel yet; dropping what it "
                   "sends beyond %zu frames\n",
                   kMaxWaitingFrames);
      reportedOverflow_ = true;
    }
    return;
  }
  waiting_.push_back(std::move(frame));
}

void PageChannel::Close() {
  closed_ = true;
  waiting_.clear();
  if (watch_) g_source_remove(watch_);
  watch_ = 0;
  // The UI lets a view go once its page has closed the channel: it learns that from the end of
  // the stream, so the socket itself goes now, not with the page object. Nothing is held: the
  // page sends outside batches, so every frame was written when it was sent.
  channel_.reset();
}

gboolean PageChannel::OnReadable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PageChannel*>(data);
  std::shared_ptr<bool> alive = self->alive_;
  self->channel_->ReadAvailable();
  // Sending may take in frames too, so the received ones are taken until none is left.
  while (*alive && !self->closed_) {
    std::optional<wire::Frame> frame = self->channel_->NextFrame();
    if (!frame) break;
    self->onFrame_(*frame);
  }
  if (!*alive) return G_SOURCE_REMOVE;
  if (self->closed_) return G_SOURCE_REMOVE;
  if (!self->channel_->Closed()) return G_SOURCE_CONTINUE;
  self->watch_ = 0;
  self->closed_ = true;
  self->onClosed_();
  return G_SOURCE_REMOVE;
}

}  // namespace webkit_extension
