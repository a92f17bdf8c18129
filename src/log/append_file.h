// A log file that several processes append to at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "log/line_lock.h"

namespace comlib::log {

// Each line goes to the end of the file in a single write, under the file's line lock, so lines
// of different processes never interleave, and a line that a killed writer left unfinished is
// ended before the next one. The descriptor is close-on-exec.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Opens for appending, creating a missing file; true when the file is open afterwards.
  bool open(const std::filesystem::path& path);
  void close();
  bool isOpen() const { return descriptor_ >= 0; }

  // The record and CR LF in one write. False when the write failed.
  bool writeLine(std::string_view record);

  // Where this descriptor's last write ended: the end of the file as of that write, 0 before the
  // first write, -1 when the file is closed or the query fails. Asking the system costs about a
  // third of a write, so it is asked after the first write and then after every 16th, and
  // counted on from there: exact while no other descriptor writes to the file, otherwise at most
  // 15 of this descriptor's writes behind the others' and never ahead of the real end.
  std::int64_t position() const { return position_; }
  // The same, asked of the system now.
  std::int64_t exactPosition();

 private:
  friend class CurrentFileLock;

  static constexpr int kWritesPerExactPosition = 16;

  // A descriptor open for appending on `path`, or -1.
  static int openAppendDescriptor(const std::filesystem::path& path);
  // All of `bytes` at the end of the file; false when a write failed.
  bool writeAtEnd(std::string_view bytes);
  // Ends the line that the file's last writer left unfinished, if it did; the bytes added.
  std::int64_t endCutLine();

  int descriptor_ = -1;
  std::int64_t position_ = -1;
  int writesUntilExact_ = 0;
  std::string line_;
  LineLock lineLock_;
};

// An exclusive hold, across processes and threads, on whichever file is at `path` while the lock
// is taken. Not held when the file cannot be opened.
class CurrentFileLock {
 public:
  explicit CurrentFileLock(const std::filesystem::path& path);
  CurrentFileLock(const CurrentFileLock&) = delete;
  CurrentFileLock& operator=(const CurrentFileLock&) = delete;
  ~CurrentFileLock();

  bool isHeld() const { return descriptor_ >= 0; }
  // Whether `file` writes to the locked file.
  bool covers(const AppendFile& file) const;

 private:
  int descriptor_ = -1;
};

}  // namespace comlib::log
