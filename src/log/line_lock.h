// The lock that every process appending to a log file takes for each line it writes, and what
// it tells the next writer when a holder died during its line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace comlib::log {

// What the writers of one file share, laid out by each system's lock.
struct SharedLineState;

// A process killed in the middle of its write may leave part of its line at the end of the file,
// with no line end: the system ends a write to a file early, at a page, once a kill is pending.
// Whoever writes next must end that line first, or its record would go on the same line. The
// lock finds such deaths without asking the system anything, so a line costs no more than its
// write: the next holder hears of it, and only then looks at the file's last byte.
//
// On POSIX the lock is a robust mutex in a small shared-memory object named after the file's
// absolute path (after symbolic links), so it serialises every file that is at that path in
// turn. The last writer to leave removes it; one killed cannot, so an object whose last writer
// was killed stays until the next writer of that path, who learns from it about the death, has
// come and gone. A fresh object makes its first writer look at the file's last byte, so nothing
// is lost with a removed one. An object that cannot be made or shared (another user's, no room)
// leaves the lines unserialised, each still one write, as they would be without it.
//
// On Windows the lock is the file's own byte-range lock, which the system releases when a
// process ends; a flag in a small memory object named after the file, and gone with its last
// writer, says whether the holder's line was finished.
class LineLock {
 public:
  LineLock() = default;
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;
  ~LineLock();

  // For the lines that `descriptor`, open on the file at `path`, writes.
  void attach(const std::filesystem::path& path, int descriptor);
  void detach();

  // Holds the lock while it lives.
  class Hold {
   public:
    explicit Hold(LineLock& lock);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

    // Whether the file may end in part of a line, left by a holder that died: the holder's
    // turn began and never ended, or nobody who wrote to the file before is left to say.
    bool mayFollowACutLine() const { return mayFollowACutLine_; }
    // Tells the next holder that this line may be unfinished too: its write failed part way.
    void leaveLineUnfinished() { lineEnded_ = false; }

   private:
    LineLock& lock_;
    bool held_ = false;
    bool mayFollowACutLine_ = false;
    bool lineEnded_ = true;
  };

 private:
  SharedLineState* shared_ = nullptr;
#ifdef _WIN32
  void* mapping_ = nullptr;  // the named object behind `shared_`
  void* file_ = nullptr;     // the handle whose byte-range lock serialises the lines
#else
  std::string name_;     // of the shared-memory object
  int descriptor_ = -1;  // holds the object's lock that says this process uses it
  int attachedIn_ = 0;   // the process that attached
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
#endif
};

#ifndef _WIN32
// The name of the shared-memory object of the line lock of `path`, as shm_open takes it.
std::string lineLockObjectName(const std::filesystem::path& path);
#endif

// Removes what the line lock of `path` leaves in shared memory, for a log that is gone for
// good. Writers that hold it go on with theirs; the next one to open the path makes a new one.
// Nothing to do on Windows, where it goes with the last writer.
void forgetLineLock(const std::filesystem::path& path);

}  // namespace comlib::log
