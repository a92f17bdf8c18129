/*
 * Appends records to one file, creating missing parent directories first. The constructor opens
 * the file at once, but a failure there is not final: append tries again for each record while the
 * stream is closed, and drops the record if that fails too.
 */
#include "log/file_appender.h"

#include <utility>

#include "log/conversions.h"
#include "platform/win32.h"

namespace comlib::log {

FileAppender::FileAppender(const std::string& fileName)
    : FileAppender(fileName, platform::AnsiPath(fileName)) {}

// Both forms end at the first NUL, as the ANSI conversion does.
FileAppender::FileAppender(const std::wstring& fileName)
    : FileAppender(wideToAnsi(fileName), platform::WidePath(fileName.c_str())) {}

FileAppender::FileAppender(std::string ansiName, std::filesystem::path path)
    : fileName_(std::move(ansiName)), path_(std::move(path)) {
  open();
}

bool FileAppender::open() {
  if (stream_.isOpen()) return true;
  if (path_.empty()) return false;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
  return stream_.open(path_);
}

void FileAppender::close() { stream_.close(); }

void FileAppender::append(const std::string& record) {
  if (!stream_.isOpen() && !open()) return;
  // The failed record is lost, but closing makes the next append open the path afresh.
  if (!stream_.writeLine(record)) close();
}

}  // namespace comlib::log
