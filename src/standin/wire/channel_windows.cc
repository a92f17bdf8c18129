#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <string>

#include "standin/wire/protocol.h"

namespace wire {
namespace {

constexpr DWORD kReadChunk = 64 * 1024;

// Windows' own slim lock and condition: under Wine they wait within the process, where the C++
// runtime's mutex and condition variable wait through Wine's server, which costs the reading
// thread's hand-over several times a frame's whole round trip.
class SlimLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  // With the lock held: gives it up until notified or `ms` has passed, and takes it again.
  void Wait(CONDITION_VARIABLE& condition, DWORD ms) {
    SleepConditionVariableSRW(&condition, &lock_, ms, 0);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

// Wine's own call that makes a handle of one of the process's Unix descriptors; the real engine
// brings a channel of its own, so nothing but this stand-in needs it.
using FdToHandle = LONG(__cdecl*)(int fd, unsigned int access, unsigned int attributes,
                                  HANDLE* handle);

}  // namespace

struct Channel::Inbox {
  Inbox(HANDLE channelHandle, std::size_t roomBytes)
      : handle(channelHandle),
        arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        gone(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        room(roomBytes) {}
  ~Inbox() {
    CloseHandle(handle);
    if (arrived) CloseHandle(arrived);
    if (gone) CloseHandle(gone);
  }
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  void Deliver(const char* data, DWORD count) {
    {
      std::lock_guard<SlimLock> hold(lock);
      bytes.append(data, count);
    }
    WakeAllConditionVariable(&changed);
    SetEvent(arrived);
  }

  // Nothing more is wanted of the stream: the thread stops at its next look.
  void Abandon() {
    {
      std::lock_guard<SlimLock> hold(lock);
      abandoned = true;
    }
    WakeAllConditionVariable(&changed);
  }

  // Whoever sees the end through the inbox finds `gone` set already; `arrived` is set after it,
  // so that a loop it wakes sees the end.
  void End() {
    SetEvent(gone);
    {
      std::lock_guard<SlimLock> hold(lock);
      ended = true;
    }
    WakeAllConditionVariable(&changed);
    SetEvent(arrived);
  }

  // Reads until the stream ends or the channel is gone, pausing while its bytes wait unread.
  void ReadUntilEnd() {
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    while (true) {
      {
        std::lock_guard<SlimLock> hold(lock);
        // Taking bytes out and abandoning the inbox both wake it.
        while (!abandoned && bytes.size() >= room) lock.Wait(changed, INFINITE);
        if (abandoned) return;
      }
      DWORD count = 0;
      if (!ReadFile(handle, buffer.get(), kReadChunk, &count, nullptr) || count == 0) {
        End();
        return;
      }
      Deliver(buffer.get(), count);
    }
  }

  const HANDLE handle;
  const HANDLE arrived;  // auto-reset: one wake-up of the consumer per change
  const HANDLE gone;     // manual-reset: the stream has ended
  const std::size_t room;
  SlimLock lock;  // guards what follows
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  std::string bytes;
  bool ended = false;
  bool abandoned = false;
};

Channel::Channel(void* handle, std::size_t maxInputWhileSending)
    : inbox_(std::make_shared<Inbox>(static_cast<HANDLE>(handle), maxInputWhileSending)),
      maxInputWhileSending_(maxInputWhileSending) {
  // The thread holds the inbox, not the channel: should it still wait in a read when the
  // channel goes, it is left to end with the stream (or the process), touching nothing else.
  std::thread([inbox = inbox_] { inbox->ReadUntilEnd(); }).detach();
}

Channel::~Channel() {
  StopFlusher();
  inbox_->Abandon();
}

void* Channel::InputEvent() const { return inbox_->arrived; }

void* Channel::PeerGoneEvent() const { return inbox_->gone; }

bool Channel::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(inbox_->handle, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<Frame> Channel::Receive(int timeoutMs) {
  std::unique_lock<std::mutex> read(readMutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::string problem;
    if (std::optional<Frame> frame = decoder_.Next(&problem)) return frame;
    if (!problem.empty()) {
      ReportProblem(problem);
      return std::nullopt;
    }
    if (closed_) {
      inbox_->Abandon();
      return std::nullopt;
    }
    // The peer may be waiting for what this side holds.
    if (hasHeld_) {
      read.unlock();
      FlushHeld();
      read.lock();
      continue;
    }
    {
      std::lock_guard<SlimLock> hold(inbox_->lock);
      while (inbox_->bytes.empty() && !inbox_->ended) {
        DWORD waitMs = INFINITE;
        if (timeoutMs >= 0) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
          if (left.count() <= 0) return std::nullopt;
          waitMs = static_cast<DWORD>(left.count());
        }
        inbox_->lock.Wait(inbox_->changed, waitMs);
      }
    }
    ReadSome();
  }
}

bool Channel::ReadAvailable() {
  std::lock_guard<std::mutex> lock(readMutex_);
  if (!closed_) ReadSome();
  // What a stream that can no longer be read as frames sends next would only pile up.
  if (closed_) inbox_->Abandon();
  return !closed_;
}

// Takes what the reading thread has taken in, without waiting. Called with readMutex_ held.
void Channel::ReadSome() {
  std::string arrived;
  bool ended = false;
  {
    std::lock_guard<SlimLock> hold(inbox_->lock);
    arrived.swap(inbox_->bytes);
    ended = inbox_->ended;
  }
  WakeAllConditionVariable(&inbox_->changed);
  if (!arrived.empty()) decoder_.Feed(arrived);
  if (ended) EndOfStream();
}

std::optional<void*> ChannelHandleFromSwitchValue(std::string_view value, std::string* problem) {
  int fd = -1;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || fd < 0) {
    *problem = "--" + std::string(kChannelSwitch) + " needs a descriptor's number";
    return std::nullopt;
  }
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto toHandle = ntdll ? reinterpret_cast<FdToHandle>(reinterpret_cast<void*>(
                              GetProcAddress(ntdll, "wine_server_fd_to_handle")))
                        : nullptr;
  if (!toHandle) {
    *problem =
        "the channel to the browser process is an inherited descriptor, which only Wine "
        "can hand to a Windows program";
    return std::nullopt;
  }
  // Wine ends the whole process when asked for a descriptor that is not open, so that is looked
  // up first, in the process's own descriptor folder.
  const std::wstring descriptorPath = L"\\\\?\\unix\\proc\\self\\fd\\" + std::to_wstring(fd);
  if (GetFileAttributesW(descriptorPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
    *problem = "descriptor " + std::to_string(fd) + " is not open";
    return std::nullopt;
  }
  HANDLE handle = nullptr;
  if (toHandle(fd, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, 0, &handle) != 0 || !handle) {
    *problem = "descriptor " + std::to_string(fd) + " cannot be made a handle";
    return std::nullopt;
  }
  // Any other descriptor may be one of Wine's own, whose bytes are not the channel's to read.
  if (GetFileType(handle) != FILE_TYPE_PIPE) {
    CloseHandle(handle);
    *problem = "descriptor " + std::to_string(fd) + " is not a socket";
    return std::nullopt;
  }
  return handle;
}

}  // namespace wire
