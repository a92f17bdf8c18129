#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "standin/wire/protocol.h"

namespace wire {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// One batch of reads ends here even if more keeps arriving, so that one busy peer cannot keep
// a caller's loop from its other work.
constexpr int kReadsPerBatch = 16;
// While another thread holds the read side, a blocked sender looks again this often.
constexpr int kRecheckMs = 10;
// How many looks of the flusher without a frame held before it sleeps until one is.
constexpr int kQuietLooksBeforeSleep = 100;

void ReportDropped(const std::string& problem) {
  std::fprintf(stderr, "tessaly: channel: dropped %s\n", problem.c_str());
}

void ReportBroken(const std::string& problem) {
  std::fprintf(stderr, "tessaly: channel: %s; no further frames can be read\n", problem.c_str());
}

}  // namespace

Channel::Channel(int fd, std::size_t maxInputWhileSending)
    : fd_(fd), maxInputWhileSending_(maxInputWhileSending), readBuffer_(new char[kReadChunk]) {}

Channel::~Channel() {
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    stopping_ = true;
  }
  flusherWake_.notify_one();
  if (flusher_.joinable()) flusher_.join();
  if (fd_ >= 0) close(fd_);
}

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

bool Channel::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitUntilWritable()) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Both sides may be sending at once with full sockets; taking in the peer's bytes meanwhile
// lets the peer finish its send and come back to reading ours.
bool Channel::WaitUntilWritable() {
  std::unique_lock<std::mutex> read(readMutex_, std::try_to_lock);
  // Once nothing more is read (the stream ended or broke), nothing will come in that could make
  // the peer read, so the wait is bounded as for a peer past the input bound.
  if (read.owns_lock() && (closed_ || decoder_.Buffered() >= maxInputWhileSending_)) {
    return WaitForUnreadPeer();
  }
  const bool drain = read.owns_lock() && !closed_;
  pollfd target{fd_, static_cast<short>(POLLOUT | (drain ? POLLIN : 0)), 0};
  const int ready = poll(&target, 1, drain ? -1 : kRecheckMs);
  if (ready < 0) return errno == EINTR;
  if (target.revents & POLLNVAL) return false;
  if (drain && (target.revents & POLLIN)) ReadSome();
  return true;
}

// With readMutex_ held and as much taken in as the bound allows, or the read side over: only the
// peer reading lets the send go on.
bool Channel::WaitForUnreadPeer() {
  const auto deadline = Clock::now() + kUnreadPeerGrace;
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd target{fd_, POLLOUT, 0};
    const int ready = poll(&target, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) return (target.revents & POLLNVAL) == 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    break;
  }
  if (closed_) {
    // What arrived before the read side ended stays for Receive and NextFrame.
    std::fprintf(stderr,
                 "tessaly: channel: the peer has read nothing of what this side sends for %lld ms "
                 "and no more can be read from it; ending the channel\n",
                 static_cast<long long>(kUnreadPeerGrace.count()));
  } else {
    std::fprintf(stderr,
                 "tessaly: channel: the peer has sent %zu bytes that wait here and read nothing of "
                 "what this side sends for %lld ms; ending the channel\n",
                 decoder_.Buffered(), static_cast<long long>(kUnreadPeerGrace.count()));
    decoder_ = FrameDecoder();
  }
  closed_ = true;
  shutdown(fd_, SHUT_RDWR);
  return false;
}

std::optional<Frame> Channel::Receive(int timeoutMs) {
  std::unique_lock<std::mutex> read(readMutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::string problem;
    if (std::optional<Frame> frame = decoder_.Next(&problem)) return frame;
    if (!problem.empty()) {
      ReportProblem(problem);
      return std::nullopt;
    }
    if (closed_) return std::nullopt;
    // The peer may be waiting for what this side holds. Writing it may take frames in, and it
    // needs the read side free to do so.
    if (hasHeld_) {
      read.unlock();
      FlushHeld();
      read.lock();
      continue;
    }

    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd source{fd_, POLLIN, 0};
    const int ready = poll(&source, 1, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      EndOfStream();
      continue;
    }
    if (ready == 0) return std::nullopt;
    ReadSome();
  }
}

bool Channel::ReadAvailable() {
  std::lock_guard<std::mutex> lock(readMutex_);
  if (!closed_) ReadSome();
  return !closed_;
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

// Reads what has arrived, without waiting; marks the channel closed at the end of the stream
// or on an error. Called with readMutex_ held.
void Channel::ReadSome() {
  for (int reads = 0; reads < kReadsPerBatch; ++reads) {
    const ssize_t count = recv(fd_, readBuffer_.get(), kReadChunk, MSG_DONTWAIT);
    if (count > 0) {
      decoder_.Feed(std::string_view(readBuffer_.get(), static_cast<std::size_t>(count)));
      if (static_cast<std::size_t>(count) < kReadChunk) break;
    } else if (count == 0) {
      EndOfStream();
      break;
    } else if (errno == EINTR) {
      --reads;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) EndOfStream();
      break;
    }
  }
}

void Channel::EndOfStream() {
  closed_ = true;
  decoder_.EndOfStream();
}

bool MakeSocketPair(int fds[2]) {
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

std::optional<int> ChannelFdFromSwitchValue(std::string_view value) {
  int fd = -1;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || fd < 0) {
    return std::nullopt;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
  return fd;
}

}  // namespace wire
