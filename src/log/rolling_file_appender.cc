#include "log/rolling_file_appender.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace comlib::log {

namespace {

constexpr int kMaxFileSize = 5242880;
constexpr int kMaxBackupIndex = 10;

}  // namespace

std::shared_ptr<RollingFileAppender> RollingFileAppender::create(std::string&& fileName) {
  return createWithLimits(std::move(fileName), kMaxFileSize, kMaxBackupIndex);
}

std::shared_ptr<RollingFileAppender> RollingFileAppender::create(const std::wstring& fileName) {
  return createWithLimits(fileName, kMaxFileSize, kMaxBackupIndex);
}

std::shared_ptr<RollingFileAppender> RollingFileAppender::createWithLimits(std::string&& fileName,
                                                                           int maxFileSize,
                                                                           int maxBackupIndex) {
  return makeShared(fileName, maxFileSize, maxBackupIndex);
}

std::shared_ptr<RollingFileAppender> RollingFileAppender::createWithLimits(
    const std::wstring& fileName, int maxFileSize, int maxBackupIndex) {
  return makeShared(fileName, maxFileSize, maxBackupIndex);
}

template <class FileName>
std::shared_ptr<RollingFileAppender> RollingFileAppender::makeShared(const FileName& fileName,
                                                                     int maxFileSize,
                                                                     int maxBackupIndex) {
  if (maxFileSize < 0 || maxBackupIndex < 1) {
    throw std::invalid_argument("a rolling log file needs a size limit and at least one backup");
  }
  struct sharedRollingFileAppender : RollingFileAppender {
    sharedRollingFileAppender(const FileName& fileName, int maxFileSize, int maxBackupIndex)
        : RollingFileAppender(fileName, maxFileSize, maxBackupIndex) {}
  };
  return std::make_shared<sharedRollingFileAppender>(fileName, maxFileSize, maxBackupIndex);
}

template <class FileName>
RollingFileAppender::RollingFileAppender(const FileName& fileName, int maxFileSize,
                                         int maxBackupIndex)
    : FileAppender(fileName), maxFileSize_(maxFileSize), maxBackupIndex_(maxBackupIndex) {}

void RollingFileAppender::append(const std::string& record) {
  if (!stream_.isOpen() && !reopen()) return;
  // The counted position never runs ahead of the real end, so only a full file costs the query.
  if (stream_.position() > maxFileSize_ && stream_.exactPosition() > maxFileSize_) rollOver();
  FileAppender::append(record);
}

// Every process that shares the file tests the size through its own descriptor, so several may
// find the file full at once, and one may still write to a file that another has already renamed
// to ".1". Hence the roll-over runs under an exclusive lock on the file that is at the path right
// now, and only a process whose descriptor still writes to that very file rolls it over; any
// other one just reopens the path and so joins the fresh file instead of rolling it over again.
// A process writes at most the records of one position query (see AppendFile::position) to a
// renamed file before it notices, and those records stay in the backup. The backups are shifted
// while the full file is still at the path and locked, so no two processes ever shift them at once.
void RollingFileAppender::rollOver() {
  const CurrentFileLock lock(path_);
  const bool holdsFullFile = lock.covers(stream_);
  close();
  if (!holdsFullFile) return;

  shiftBackups();
  std::error_code renameError;
  std::filesystem::rename(path_, backupPath(1), renameError);
  if (renameError) return;
  try {
    open();
  } catch (...) {
    // The next record tries to open the file again.
  }
}

// A log statement is no place for the exception of a directory that has become impossible to
// create: the record is lost, and the next one tries again.
bool RollingFileAppender::reopen() {
  try {
    return open();
  } catch (const std::exception&) {
    return false;
  }
}

void RollingFileAppender::shiftBackups() {
  for (int index = maxBackupIndex_ - 1; index >= 1; --index) {
    std::error_code ignored;
    const std::filesystem::path source = backupPath(index);
    if (!std::filesystem::exists(source, ignored)) continue;
    const std::filesystem::path target = backupPath(index + 1);
    std::filesystem::remove(target, ignored);
    std::filesystem::rename(source, target, ignored);
  }
}

std::filesystem::path RollingFileAppender::backupPath(int index) const {
  std::filesystem::path backup = path_;
  backup += "." + std::to_string(index);
  return backup;
}

}  // namespace comlib::log
