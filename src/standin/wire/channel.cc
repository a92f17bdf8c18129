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

}  // namespace

Channel::Channel(int fd, std::size_t maxInputWhileSending)
    : fd_(fd), maxInputWhileSending_(maxInputWhileSending), readBuffer_(new char[kReadChunk]) {}

Channel::~Channel() {
  StopFlusher();
  if (fd_ >= 0) close(fd_);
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
