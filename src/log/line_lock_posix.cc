#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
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
  pthread_mutex_t mutex;
  File holder;  // the file the current or last holder writes to
  std::uint32_t cutFileCount;
  File cutFiles[kCutFilesKept];
};

namespace {

using FileIdentity = SharedLineState::File;

// Part of the name, so that a build whose object looks different never shares one with this.
constexpr const char* kLayout = "1";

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
  ::close(descriptor);
  return memory == MAP_FAILED ? nullptr : memory;
}

// The first process makes the object. It cannot know how the last writer before it ended, so it
// lists its own file among those that may end in a cut line.
SharedLineState* createObject(const std::string& name, int descriptor, FileIdentity file) {
  void* memory = nullptr;
  if (::ftruncate(descriptor, sizeof(SharedLineState)) == 0) {
    memory = mapObject(descriptor);
  } else {
    ::close(descriptor);
  }
  if (memory == nullptr) {
    ::shm_unlink(name.c_str());
    return nullptr;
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
    ::shm_unlink(name.c_str());
    return nullptr;
  }
  if (file.known()) {
    shared->cutFiles[0] = file;
    shared->cutFileCount = 1;
  }
  shared->ready.store(1, std::memory_order_release);
  return shared;
}

// Waits for the maker of the object to size and publish it.
SharedLineState* joinObject(const std::string& name, int descriptor) {
  const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
  for (;;) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_size != 0 && status.st_size != static_cast<off_t>(sizeof(SharedLineState)))) {
      ::close(descriptor);
      return nullptr;
    }
    if (status.st_size != 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(descriptor);
      ::shm_unlink(name.c_str());
      return nullptr;
    }
    std::this_thread::sleep_for(kReadyPoll);
  }
  void* memory = mapObject(descriptor);
  if (memory == nullptr) return nullptr;
  SharedLineState* shared = static_cast<SharedLineState*>(memory);
  while (shared->ready.load(std::memory_order_acquire) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::munmap(memory, sizeof(SharedLineState));
      ::shm_unlink(name.c_str());
      return nullptr;
    }
    std::this_thread::sleep_for(kReadyPoll);
  }
  return shared;
}

SharedLineState* openObject(const std::string& name, FileIdentity file) {
  // Twice: the object may go between failing to create it and opening it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int descriptor = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor >= 0) return createObject(name, descriptor, file);
    if (errno != EEXIST) return nullptr;
    descriptor = ::shm_open(name.c_str(), O_RDWR, 0);
    if (descriptor >= 0) return joinObject(name, descriptor);
    if (errno != ENOENT) return nullptr;
  }
  return nullptr;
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
  shared_ = openObject(name, FileIdentity{device_, inode_});
  if (shared_ != nullptr) name_ = std::move(name);
}

void LineLock::detach() {
  if (shared_ == nullptr) return;
  ::munmap(shared_, sizeof(SharedLineState));
  shared_ = nullptr;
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

void forgetLineLock(const std::filesystem::path& path) { ::shm_unlink(objectName(path).c_str()); }

}  // namespace comlib::log
