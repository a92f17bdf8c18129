#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "log/append_file.h"

namespace comlib::log {

namespace {

constexpr int kAppendFlags = O_APPEND | O_CREAT | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file

// A process whose file size limit is below the log's size gets SIGXFSZ at the first record
// past it, and by default that ends the process. Caught, the write just fails with EFBIG, which
// is the appender's failure path. A handler rather than SIG_IGN: an ignored signal stays ignored
// in the programs the process starts, a caught one is reset for them. A handler that the program
// installed itself, or its choice to ignore the signal, is left as it is.
void surviveFileSizeLimit() {
  static const bool installed = [] {
    struct sigaction current;
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      return false;
    }
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    return ::sigaction(SIGXFSZ, &caught, nullptr) == 0;
  }();
  static_cast<void>(installed);
}

// Opened without blocking, so that a pipe in the log's place cannot hold the process at the
// open, and refused unless it is a regular file: a pipe would take records until its buffer is
// full and then block every write for good, a device would swallow them or worse.
int openWith(const std::filesystem::path& path, int access) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), access | kAppendFlags | O_NONBLOCK, kNewFileMode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return descriptor;
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    errno = EINVAL;
    return -1;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

// Reading too, so that a writer can look at the last byte that a killed one left; a file that
// may only be written is still written, only that look is missing then.
int openForAppend(const std::filesystem::path& path) {
  const int descriptor = openWith(path, O_RDWR);
  return descriptor < 0 && errno == EACCES ? openWith(path, O_WRONLY) : descriptor;
}

// A regular file takes the whole buffer in one write unless it runs out of room; only then is
// the rest written separately, which is better than dropping it.
bool writeAll(int descriptor, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool describesFileAt(int descriptor, const std::filesystem::path& path) {
  struct stat open;
  struct stat current;
  return ::fstat(descriptor, &open) == 0 && ::stat(path.c_str(), &current) == 0 &&
         sameFile(open, current);
}

bool describeSameFile(int a, int b) {
  struct stat first;
  struct stat second;
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && sameFile(first, second);
}

}  // namespace

int AppendFile::openAppendDescriptor(const std::filesystem::path& path) {
  surviveFileSizeLimit();
  return openForAppend(path);
}

void AppendFile::close() {
  if (!isOpen()) return;
  ::close(descriptor_);
  descriptor_ = -1;
  position_ = -1;
}

bool AppendFile::writeAtEnd(std::string_view bytes) { return writeAll(descriptor_, bytes); }

std::int64_t AppendFile::endCutLine() {
  struct stat status;
  char last = '\n';
  if (::fstat(descriptor_, &status) != 0 || status.st_size == 0 ||
      ::pread(descriptor_, &last, 1, status.st_size - 1) != 1 || last == '\n') {
    return 0;
  }
  // A line cut between its CR and its LF is whole again with the LF.
  const std::string_view end = last == '\r' ? "\n" : "\r\n";
  return writeAtEnd(end) ? static_cast<std::int64_t>(end.size()) : 0;
}

std::int64_t AppendFile::exactPosition() {
  if (!isOpen()) return -1;
  position_ = ::lseek(descriptor_, 0, SEEK_CUR);
  writesUntilExact_ = kWritesPerExactPosition;
  return position_;
}

// flock rather than fcntl record locks: an fcntl lock belongs to the process and would vanish
// when the process closes any other descriptor of the same file, such as its appender's.
CurrentFileLock::CurrentFileLock(const std::filesystem::path& path) {
  for (;;) {
    descriptor_ = openForAppend(path);
    if (descriptor_ < 0) return;
    // Where the file system has no locks this goes on unserialised rather than never rolling.
    while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (describesFileAt(descriptor_, path)) return;
    // The file was renamed away while we waited for it: lock the one that replaced it.
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

CurrentFileLock::~CurrentFileLock() {
  if (isHeld()) ::close(descriptor_);
}

bool CurrentFileLock::covers(const AppendFile& file) const {
  return isHeld() && file.isOpen() && describeSameFile(descriptor_, file.descriptor_);
}

}  // namespace comlib::log
