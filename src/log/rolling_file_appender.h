// A file appender that shifts its file into numbered backups once it has grown past a limit.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "log/file_appender.h"

namespace comlib::log {

// The file grows past 5,242,880 bytes by at most the record that crossed the limit, then becomes
// backup ".1"; the backups run up to ".10", the oldest. Several processes may share the file.
class RollingFileAppender : public FileAppender {
 public:
  // `fileName` in the ANSI code page, or in UTF-16 (see FileAppender).
  static std::shared_ptr<RollingFileAppender> create(std::string&& fileName);
  static std::shared_ptr<RollingFileAppender> create(const std::wstring& fileName);

  // The same appender with other limits, for tests and tools that cannot write megabytes.
  static std::shared_ptr<RollingFileAppender> createWithLimits(std::string&& fileName,
                                                               int maxFileSize, int maxBackupIndex);
  static std::shared_ptr<RollingFileAppender> createWithLimits(const std::wstring& fileName,
                                                               int maxFileSize, int maxBackupIndex);

  void append(const std::string& record) override;

 protected:
  template <class FileName>
  RollingFileAppender(const FileName& fileName, int maxFileSize, int maxBackupIndex);

 private:
  template <class FileName>
  static std::shared_ptr<RollingFileAppender> makeShared(const FileName& fileName, int maxFileSize,
                                                         int maxBackupIndex);

  bool reopen();
  void rollOver();
  void shiftBackups();
  std::filesystem::path backupPath(int index) const;

  const int maxFileSize_;
  const int maxBackupIndex_;
};

}  // namespace comlib::log
