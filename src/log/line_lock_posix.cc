#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>

#include "log/line_lock.h"

namespace comlib::log {

namespace {

// Files whose last line a dead holder may have cut and that nobody has written to since. More
// than one only when holders die one after another while some still write to a file that was
// rolled over; should even more pile up, the oldest is forgotten.
constexpr std::size_t kCutFilesKept = 4;

// A first process that dies between making the object and publishing it would make every later
// one wait for good; after this long, the object is taken for such an orphan and replaced.
constexpr std::chrono::milliseconds kReadyWait{1000};
constexpr std::chrono::milliseconds kReadyPoll{1};

// How often a writer tries to make or join the object while other processes keep leaving it.
constexpr int kOpenAttempts = 4;

// How long a writer waiting for the lock sleeps before it looks again.
constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::milliseconds(20);

}  // namespace

struct SharedLineState {
  struct File {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return inode != 0; }
    bool operator==(const File&) const = default;
  };

  std::atomic<std::uint32_t> ready;
  // Set by the last process to leave, just before it removes the name: whoever opened the object
  // before that and gets to look only afterwards must make a new one instead.
  std::atomic<std::uint32_t> removed;
  pthread_mutex_t mutex;
  File holder;  // the file the current or last holder writes to
  std::uint32_t cutFileCount;
  File cutFiles[kCutFilesKept];
};

namespace {

using FileIdentity = SharedLineState::File;

// Part of the name, so that a build whose object looks different never shares one with this.
constexpr const char* kLayout = "2";

std::string objectName(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
  if (error) absolute = std::filesystem::absolute(path, error).lexically_normal();
  // FNV-1a: names only need to differ; two paths that meet on one name just share a lock.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const unsigned char byte : absolute.native()) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  return fmt::format("/comlib-log-{}-{:016x}", kLayout, hash);
}

void* mapObject(int descriptor) {
  void* memory =
      ::mmap(nullptr, sizeof(SharedLineState), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

// Every process that uses the object holds a shared lock on it, which the system lets go when the
// process ends, however it ends. So the one that leaves and can turn its lock exclusive knows that
// nobody else uses the object, not even one killed in the middle of a line: that one's turn shows
// in the robust mutex, which goes with the object, and a new object makes its first user look at
// the file's end anyway. Blocks only while a process that leaves holds the lock exclusively.
bool holdShared(int descriptor) {
  int result;
  while ((result = ::flock(descriptor, LOCK_SH)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

// What attaching gives: the mapped object, and the descriptor that holds the shared lock on it.
struct OpenedObject {
  SharedLineState* shared = nullptr;
  int descriptor = -1;
  bool retry = false;  // the object went away while it was opened
};

void closeObject(OpenedObject& opened) {
  if (opened.shared != nullptr) ::munmap(opened.shared, sizeof(SharedLineState));
  if (opened.descriptor >= 0) ::close(opened.descriptor);
  opened.shared = nullptr;
  opened.descriptor = -1;
}

// The first process makes the object. It cannot know how the last writer before it ended, so it
// lists its own file among those that may end in a cut line.
OpenedObject createObject(const std::string& name, int descriptor, FileIdentity file) {
  void* memory = nullptr;
  if (holdShared(descriptor) && ::ftruncate(descriptor, sizeof(SharedLineState)) == 0) {
    memory = mapObject(descriptor);
  }
  if (memory == nullptr) {
    ::close(descriptor);
    ::shm_unlink(name.c_str());
    return {};
  }
  SharedLineState* shared = new (memory) SharedLineState{};
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  const int result = pthread_mutex_init(&shared->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (result != 0) {
    ::munmap(memory, sizeof(SharedLineState));
    ::close(descriptor);
    ::shm_unlink(name.c_str());
    return {};
  }
  if (file.known()) {
    shared->cutFiles[0] = file;
    shared->cutFileCount = 1;
  }
  shared->ready.store(1, std::memory_order_release);
  return {shared, descriptor};
}

// Waits for the maker of the object to size and publish it.
OpenedObject joinObject(const std::string& name, int descriptor) {
  OpenedObject opened{nullptr, descriptor};
  if (!holdShared(descriptor)) {
    closeObject(opened);
    return opened;
  }
  const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
  for (;;) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_size != 0 && status.st_size != static_cast<off_t>(sizeof(SharedLineState)))) {
      closeObject(opened);
      return opened;
    }
    if (status.st_size != 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      closeObject(opened);
      ::shm_unlink(name.c_str());
      return opened;
    }
    std::this_thread::sleep_for(kReadyPoll);
  }
  opened.shared = static_cast<SharedLineState*>(mapObject(descriptor));
  if (opened.shared == nullptr) {
    closeObject(opened);
    return opened;
  }
  while (opened.shared->ready.load(std::memory_order_acquire) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      closeObject(opened);
      ::shm_unlink(name.c_str());
      return opened;
    }
    std::this_thread::sleep_for(kReadyPoll);
  }
  if (opened.shared->removed.load(std::memory_order_acquire) != 0) {
    closeObject(opened);
    opened.retry = true;
  }
  return opened;
}

OpenedObject openObject(const std::string& name, FileIdentity file) {
  // More than once: the object may go between failing to create it and opening it, or while it
  // is joined. Each retry means that its last user left meanwhile.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor >= 0) return createObject(name, descriptor, file);
    if (errno != EEXIST) return {};
    descriptor = ::shm_open(name.c_str(), O_RDWR, 0);
    if (descriptor >= 0) {
      OpenedObject joined = joinObject(name, descriptor);
      if (!joined.retry) return joined;
    } else if (errno != ENOENT) {
      return {};
    }
  }
  return {};
}

// A waiter that is killed just after being woken takes the wake-up with it, and a writer that
// takes the lock meanwhile without waiting has no reason to wake anyone: the other waiters would
// sleep for good. So nobody sleeps long at a time; the uncontended lock stays one atomic step.
int lockMutex(pthread_mutex_t& mutex) {
  int result = pthread_mutex_trylock(&mutex);
  while (result == EBUSY || result == ETIMEDOUT) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += kLongestSleep.count();
    if (deadline.tv_nsec >= 1'000'000'000) {
      deadline.tv_nsec -= 1'000'000'000;
      ++deadline.tv_sec;
    }
    result = pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
  }
  return result;
}

void noteCutFile(SharedLineState& shared, FileIdentity file) {
  if (!file.known()) return;
  FileIdentity* const begin = shared.cutFiles;
  FileIdentity* end = begin + std::min<std::size_t>(shared.cutFileCount, kCutFilesKept);
  if (std::find(begin, end, file) != end) return;
  if (end == begin + kCutFilesKept) {
    std::move(begin + 1, end, begin);
    --end;
  }
  *end = file;
  shared.cutFileCount = static_cast<std::uint32_t>(end + 1 - begin);
}

// Whether `file` was listed; it is taken off, as its writer is about to look at it.
bool takeCutFile(SharedLineState& shared, FileIdentity file) {
  if (shared.cutFileCount == 0) return false;
  FileIdentity* const begin = shared.cutFiles;
  FileIdentity* const end = begin + std::min<std::size_t>(shared.cutFileCount, kCutFilesKept);
  FileIdentity* const found = std::find(begin, end, file);
  if (found == end) return false;
  std::move(found + 1, end, found);
  shared.cutFileCount = static_cast<std::uint32_t>(end - 1 - begin);
  return true;
}

}  // namespace

LineLock::~LineLock() { detach(); }

// The object belongs to the path, so a roll-over that opens the next file at the same path keeps
// the mapping.
void LineLock::attach(const std::filesystem::path& path, int descriptor) {
  struct stat status;
  const bool known = ::fstat(descriptor, &status) == 0;
  device_ = known ? static_cast<std::uint64_t>(status.st_dev) : 0;
  inode_ = known ? static_cast<std::uint64_t>(status.st_ino) : 0;
  std::string name = objectName(path);
  if (shared_ != nullptr && name == name_) return;
  detach();
  const OpenedObject opened = openObject(name, FileIdentity{device_, inode_});
  if (opened.shared == nullptr) return;
  shared_ = opened.shared;
  descriptor_ = opened.descriptor;
  attachedIn_ = ::getpid();
  name_ = std::move(name);
}

// The last process to leave removes the object, so that objects do not pile up in shared memory
// for every log path ever written. Only the process that attached may try: a forked child shares
// its parent's lock on the object, and turning it exclusive would take it from the parent.
void LineLock::detach() {
  if (shared_ == nullptr) return;
  if (attachedIn_ == ::getpid() && ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
    shared_->removed.store(1, std::memory_order_release);
    ::shm_unlink(name_.c_str());
  }
  OpenedObject opened{shared_, descriptor_};
  closeObject(opened);
  shared_ = nullptr;
  descriptor_ = -1;
  name_.clear();
}

// A child forked while another thread of its parent holds the lock waits for that thread, in the
// parent, to release it: the child inherits no hold of its own.
LineLock::Hold::Hold(LineLock& lock) : lock_(lock) {
  SharedLineState* const shared = lock.shared_;
  if (shared == nullptr) return;
  const int result = lockMutex(shared->mutex);
  if (result == EOWNERDEAD) {
    noteCutFile(*shared, shared->holder);
    pthread_mutex_consistent(&shared->mutex);
  } else if (result != 0) {
    // Not recoverable: some program gave the lock up without repairing it. Lines go on
    // unserialised; the next process to find the object in that state does the same.
    lock.detach();
    return;
  }
  held_ = true;
  const FileIdentity file{lock.device_, lock.inode_};
  mayFollowACutLine_ = takeCutFile(*shared, file);
  shared->holder = file;
}

LineLock::Hold::~Hold() {
  if (!held_) return;
  if (!lineEnded_) noteCutFile(*lock_.shared_, FileIdentity{lock_.device_, lock_.inode_});
  pthread_mutex_unlock(&lock_.shared_->mutex);
}

std::string lineLockObjectName(const std::filesystem::path& path) { return objectName(path); }

void forgetLineLock(const std::filesystem::path& path) { ::shm_unlink(objectName(path).c_str()); }

}  // namespace comlib::log
