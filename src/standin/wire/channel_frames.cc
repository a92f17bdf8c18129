// The channel's frames whatever carries their bytes: the send side's batches, the flusher that
// writes what a busy batch holds, and frames handed out of what has been read.
#include <cstdio>

#include "standin/wire/protocol.h"

namespace wire {
namespace {

// How many looks of the flusher without a frame held before it sleeps until one is.
constexpr int kQuietLooksBeforeSleep = 100;

void ReportDropped(const std::string& problem) {
  std::fprintf(stderr, "tessaly: channel: dropped %s\n", problem.c_str());
}

void ReportBroken(const std::string& problem) {
  std::fprintf(stderr, "tessaly: channel: %s; no further frames can be read\n", problem.c_str());
}

}  // namespace

bool Channel::Send(const Frame& frame) { return Send(frame, true); }

bool Channel::SendNow(const Frame& frame) { return Send(frame, false); }

bool Channel::Send(const Frame& frame, bool mayHold) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  const bool wasEmpty = held_.empty();
  if (!AppendFrame(frame, held_)) {
    std::fprintf(stderr,
                 "tessaly: a frame of kind %d not sent: its values nest too deeply or it is too "
                 "large\n",
                 static_cast<int>(frame.kind));
    return false;
  }
  if (mayHold && Holding()) {
    if (!batchSent_) {
      batchSent_ = true;
    } else if (held_.size() < kBatchBytes) {
      if (wasEmpty) StartHolding();
      return true;
    }
  }
  return WriteHeld();
}

Channel::SendBatch::SendBatch(Channel& channel) : channel_(channel) {
  std::lock_guard<std::mutex> lock(channel.sendMutex_);
  const std::thread::id self = std::this_thread::get_id();
  holding_ = channel.holdDepth_ == 0 || channel.holder_ == self;
  if (!holding_) return;
  channel.holder_ = self;
  if (channel.holdDepth_++ == 0) channel.batchSent_ = false;
  if (!channel.flusher_.joinable()) {
    channel.flusher_ = std::thread([&channel] { channel.FlushInTime(); });
  }
}

Channel::SendBatch::~SendBatch() {
  if (!holding_) return;
  std::lock_guard<std::mutex> lock(channel_.sendMutex_);
  if (--channel_.holdDepth_ > 0) return;
  channel_.holder_ = std::thread::id();
  channel_.WriteHeld();
}

bool Channel::Holding() const { return holdDepth_ > 0 && holder_ == std::this_thread::get_id(); }

void Channel::StartHolding() {
  heldSince_ = Clock::now();
  ++holdsStarted_;
  hasHeld_ = true;
  if (flusherParked_) {
    flusherParked_ = false;
    flusherWake_.notify_one();
  }
}

bool Channel::WriteHeld() {
  const bool written = WriteAll(held_);
  held_.clear();
  // One large frame should not keep its buffer for good.
  if (held_.capacity() > 4 * kBatchBytes) std::string().swap(held_);
  hasHeld_ = false;
  return written;
}

void Channel::FlushHeld() {
  std::lock_guard<std::mutex> lock(sendMutex_);
  if (!held_.empty()) WriteHeld();
}

// Looks at the held frames every kMaxHold while batches keep holding some; once none has been
// held for a while, it sleeps until the next batch holds one, so an idle channel costs nothing
// and a busy one no wake-up per batch.
void Channel::FlushInTime() {
  std::unique_lock<std::mutex> lock(sendMutex_);
  std::uint64_t seen = holdsStarted_;
  int quietLooks = 0;
  while (!stopping_) {
    if (!held_.empty() && Clock::now() - heldSince_ >= kMaxHold) WriteHeld();
    if (holdsStarted_ != seen || !held_.empty()) {
      seen = holdsStarted_;
      quietLooks = 0;
    } else if (++quietLooks >= kQuietLooksBeforeSleep) {
      flusherParked_ = true;
      flusherWake_.wait(lock, [this] { return stopping_ || !flusherParked_; });
      quietLooks = 0;
      continue;
    }
    flusherWake_.wait_for(lock, kMaxHold);
  }
}

void Channel::StopFlusher() {
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    stopping_ = true;
  }
  flusherWake_.notify_one();
  if (flusher_.joinable()) flusher_.join();
}

std::optional<Frame> Channel::NextFrame() {
  std::lock_guard<std::mutex> lock(readMutex_);
  std::string problem;
  while (true) {
    if (std::optional<Frame> frame = decoder_.Next(&problem)) return frame;
    if (problem.empty()) return std::nullopt;
    ReportProblem(problem);
    if (closed_) return std::nullopt;
  }
}

// A broken stream ends the channel; any other problem cost only its own frame.
void Channel::ReportProblem(const std::string& problem) {
  if (decoder_.Broken()) {
    ReportBroken(problem);
    closed_ = true;
  } else {
    ReportDropped(problem);
  }
}

void Channel::EndOfStream() {
  closed_ = true;
  decoder_.EndOfStream();
}

}  // namespace wire
