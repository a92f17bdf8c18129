// The watch on POSIX; on Windows it is in browser_watch_windows.cc.
#include "standin/headless/browser_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace headless {
namespace {

// -1 on failure; otherwise what poll gave, retried when a signal interrupted it.
int PollRetrying(pollfd* fds, nfds_t count, int timeoutMs) {
  int result;
  do {
    result = poll(fds, count, timeoutMs);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

BrowserWatch::BrowserWatch(int channelFd, std::chrono::milliseconds grace,
                           std::function<void()> onGone)
    : channelFd_(channelFd), grace_(grace), onGone_(std::move(onGone)) {
  if (pipe2(stop_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { Watch(); });
}

BrowserWatch::~BrowserWatch() {
  if (thread_.joinable()) {
    const char stop = 0;
    while (write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : stop_) {
    if (fd >= 0) close(fd);
  }
}

void BrowserWatch::Watch() {
  // Only the peer's end is watched, not the data: the renderer's thread reads that.
  pollfd fds[2] = {{channelFd_, POLLRDHUP, 0}, {stop_[0], POLLIN, 0}};
  if (PollRetrying(fds, 2, -1) <= 0 || fds[1].revents != 0) return;
  if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return;
  pollfd stop{stop_[0], POLLIN, 0};
  if (PollRetrying(&stop, 1, static_cast<int>(grace_.count())) != 0) return;
  onGone_();
}

}  // namespace headless
