/*
 * Waits on two events from a separate thread and runs the callback when the peer has gone and no
 * stop comes within the grace period.
 */
#include <windows.h>

#include "standin/headless/browser_watch.h"

namespace headless {

BrowserWatch::BrowserWatch(void* peerGoneEvent, std::chrono::milliseconds grace,
                           std::function<void()> onGone)
    : peerGoneEvent_(peerGoneEvent),
      grace_(grace),
      onGone_(std::move(onGone)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!stop_ || !peerGoneEvent_) return;
  thread_ = std::thread([this] { Watch(); });
}

BrowserWatch::~BrowserWatch() {
  if (thread_.joinable()) {
    SetEvent(stop_);
    thread_.join();
  }
  if (stop_) CloseHandle(stop_);
}

void BrowserWatch::Watch() {
  const HANDLE events[2] = {static_cast<HANDLE>(peerGoneEvent_), static_cast<HANDLE>(stop_)};
  // When both events are set the lower index is reported; the manual-reset stop event, still set,
  // then ends the second wait at once.
  if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) return;
  if (WaitForSingleObject(stop_, static_cast<DWORD>(grace_.count())) != WAIT_TIMEOUT) return;
  onGone_();
}

}  // namespace headless
