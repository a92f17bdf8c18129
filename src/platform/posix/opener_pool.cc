#include "platform/posix/opener_pool.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Browsers start an outside program for a link once per click, never once per navigation a
// page's script makes in a loop. A person opens one message at a time; four leave room for a few
// clicks in quick succession while each opener takes its moment to hand over to the mail program.
constexpr std::size_t kMaxOpeners = 4;

// How often openers without a process descriptor (the kernel gave none) are looked at.
constexpr int kSweepIntervalMs = 100;

// Through the system call itself: some C libraries declare pidfd_open without C linkage, so a
// C++ caller of theirs would not link.
int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

struct Opener {
  pid_t pid;
  int descriptor;  // readable once the opener has ended; -1 when there is none
};

// One thread waits for every running opener and ends with the last of them; the process's end
// stops it too, without waiting for openers still running, which the system then reaps.
class OpenerPool {
 public:
  int Start(const std::function<int(pid_t*)>& spawn) {
    const std::lock_guard lock(mutex_);
    forgetCopiedReaper();
    reapEnded();
    if (running_.size() >= kMaxOpeners) return EAGAIN;
    pid_t pid = 0;
    const int error = spawn(&pid);
    if (error != 0) return error;
    running_.push_back({pid, OpenProcessDescriptor(pid)});
    if (!reaperRunning_ && !stopping_) startReaper();
    wakeReaper();
    return 0;
  }

  void Stop() {
    pthread_t reaper{};
    bool joinable = false;
    {
      const std::lock_guard lock(mutex_);
      forgetCopiedReaper();
      stopping_ = true;
      wakeReaper();
      std::swap(joinable, reaperJoinable_);
      reaper = reaper_;
    }
    if (joinable) pthread_join(reaper, nullptr);
  }

 private:
  // A process forked from this one has the pool's state but not its thread; the copy of the
  // thread's handle is forgotten, since joining or detaching a thread that is not there is
  // undefined.
  void forgetCopiedReaper() {
    if (owner_ == getpid()) return;
    reaperJoinable_ = false;
    reaperRunning_ = false;
    owner_ = getpid();
  }

  void startReaper() {
    if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (reaperJoinable_) pthread_join(reaper_, nullptr);  // it saw no opener left and is ending
    reaperJoinable_ = false;
    const auto run = [](void* pool) -> void* {
      static_cast<OpenerPool*>(pool)->reap();
      return nullptr;
    };
    // Without the thread, each later call reaps the openers that have ended by then.
    if (pthread_create(&reaper_, nullptr, run, this) != 0) return;
    reaperJoinable_ = true;
    reaperRunning_ = true;
  }

  void wakeReaper() const {
    if (wake_ >= 0) eventfd_write(wake_, 1);
  }

  // The openers that have ended, reaped and forgotten. One that someone else reaped is gone too.
  void reapEnded() {
    std::erase_if(running_, [](const Opener& opener) {
      const pid_t reaped = waitpid(opener.pid, nullptr, WNOHANG);
      if (reaped == 0 || (reaped < 0 && errno != ECHILD)) return false;
      if (opener.descriptor >= 0) close(opener.descriptor);
      return true;
    });
  }

  void reap() {
    for (;;) {
      std::vector<pollfd> watched{{wake_, POLLIN, 0}};
      bool sweep = wake_ < 0;
      {
        const std::lock_guard lock(mutex_);
        reapEnded();
        if (stopping_ || running_.empty()) {
          reaperRunning_ = false;
          return;
        }
        for (const Opener& opener : running_) {
          if (opener.descriptor >= 0) {
            watched.push_back({opener.descriptor, POLLIN, 0});
          } else {
            sweep = true;
          }
        }
      }
      poll(watched.data(), watched.size(), sweep ? kSweepIntervalMs : -1);
      eventfd_t ignored;
      if (wake_ >= 0) eventfd_read(wake_, &ignored);
    }
  }

  std::mutex mutex_;
  std::vector<Opener> running_;
  pthread_t reaper_{};
  bool reaperJoinable_ = false;  // reaper_ is a thread of this process not yet joined
  bool reaperRunning_ = false;   // it has not yet seen the last opener end
  bool stopping_ = false;
  int wake_ = -1;
  pid_t owner_ = getpid();
};

// Never destroyed, as a thread may still start an opener while the process exits.
OpenerPool& pool() {
  static OpenerPool* const instance = new OpenerPool;
  return *instance;
}

// At exit the waiting thread is stopped and joined, so none is left running into the teardown.
struct StopAtExit {
  ~StopAtExit() { pool().Stop(); }
} stopAtExit;

}  // namespace

int StartOpener(const std::function<int(pid_t*)>& spawn) { return pool().Start(spawn); }

}  // namespace platform
