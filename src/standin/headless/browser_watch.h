// Watches the channel from a thread of its own for the browser process going away, and acts
// when the renderer has not ended by itself soon after: a page that never returns from its
// script keeps the renderer's thread from ever seeing the channel close, and the renderer
// would outlive its browser process for good.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace headless {

class BrowserWatch {
 public:
#ifdef _WIN32
  // As on POSIX, with the channel's PeerGoneEvent() for the descriptor: the event stays the
  // channel's, which must live while the watch does.
  BrowserWatch(void* peerGoneEvent, std::chrono::milliseconds grace, std::function<void()> onGone);
#else
  // Calls `onGone` on the watching thread once the peer of `channelFd` has closed its end and
  // `grace` has passed without the watch being destroyed. The descriptor stays the caller's
  // and must stay open while the watch lives.
  BrowserWatch(int channelFd, std::chrono::milliseconds grace, std::function<void()> onGone);
#endif
  // Stops watching; `onGone` is not called afterwards.
  ~BrowserWatch();
  BrowserWatch(const BrowserWatch&) = delete;
  BrowserWatch& operator=(const BrowserWatch&) = delete;

 private:
  void Watch();

#ifdef _WIN32
  void* peerGoneEvent_;
#else
  int channelFd_;
#endif
  std::chrono::milliseconds grace_;
  std::function<void()> onGone_;
#ifdef _WIN32
  void* stop_ = nullptr;  // set when the watch ends
#else
  int stop_[2] = {-1, -1};  // written to when the watch ends
#endif
  std::thread thread_;
};

}  // namespace headless
