#include "log/file_appender.h"

#include <filesystem>

#include "platform/win32.h"

namespace comlib::log {

FileAppender::FileAppender(const std::string& fileName) : fileName_(fileName) { open(); }

bool FileAppender::open() {
  if (stream_.isOpen()) return true;
  if (fileName_.empty()) return false;
  const std::filesystem::path path = platform::AnsiPath(fileName_);
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  return stream_.open(path);
}

void FileAppender::close() { stream_.close(); }

void FileAppender::append(const std::string& record) {
  if (!stream_.isOpen() && !open()) return;
  if (!stream_.writeLine(record)) close();
}

}  // namespace comlib::log
