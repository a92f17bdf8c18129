#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "engine/wire/protocol.h"

namespace wire {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// One batch of reads ends here even if more keeps arriving, so that one busy peer cannot keep
// a caller's loop from its other work.
constexpr int kReadsPerBatch = 16;
// While another thread holds the read side, a blocked sender looks again this often.
constexpr int kRecheckMs = 10;

void ReportDropped(const std::string& problem) {
  std::fprintf(stderr, "tessaly: channel: dropped %s\n", problem.c_str());
}

void ReportBroken(const std::string& problem) {
  std::fprintf(stderr, "tessaly: channel: %s; no further frames can be read\n", problem.c_str());
}

}  // namespace

Channel::Channel(int fd) : fd_(fd), readBuffer_(new char[kReadChunk]) {}

Channel::~Channel() {
  if (fd_ >= 0) close(fd_);
}

bool Channel::Send(const Frame& frame) {
  const std::string bytes = EncodeFrame(frame);
  if (bytes.empty()) {
    std::fprintf(stderr,
                 "tessaly: a frame of kind %d not sent: its values nest too deeply or it is too "
                 "large\n",
                 static_cast<int>(frame.kind));
    return false;
  }
  std::lock_guard<std::mutex> lock(sendMutex_);
  return WriteAll(bytes);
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
  const bool drain = read.owns_lock() && !closed_;
  pollfd target{fd_, static_cast<short>(POLLOUT | (drain ? POLLIN : 0)), 0};
  const int ready = poll(&target, 1, drain ? -1 : kRecheckMs);
  if (ready < 0) return errno == EINTR;
  if (target.revents & POLLNVAL) return false;
  if (drain && (target.revents & POLLIN)) ReadSome();
  return true;
}

std::optional<Frame> Channel::Receive(int timeoutMs) {
  std::lock_guard<std::mutex> lock(readMutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::string problem;
    if (std::optional<Frame> frame = decoder_.Next(&problem)) return frame;
    if (!problem.empty()) {
      ReportProblem(problem);
      return std::nullopt;
    }
    if (closed_) return std::nullopt;

    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd source{fd_, POLLIN, 0};
    const int ready = poll(&source, 1, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      closed_ = true;
      return std::nullopt;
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
      closed_ = true;
      break;
    } else if (errno == EINTR) {
      --reads;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) closed_ = true;
      break;
    }
  }
}

bool MakeSocketPair(int fds[2]) {
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

}  // namespace wire
