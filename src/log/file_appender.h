// Appends records as CR LF lines to one file, opened on demand.
#pragma once

#include <filesystem>
#include <string>

#include "log/append_file.h"
#include "log/appender.h"

namespace comlib::log {

class FileAppender : public Appender {
 public:
  // `fileName` is in the ANSI code page. Opens the file at once, creating its directory; an
  // exception leaves when the directory cannot be created.
  explicit FileAppender(const std::string& fileName);
  // The same for a UTF-16 path, which names the file whole even where the ANSI code page cannot
  // hold every character of it.
  explicit FileAppender(const std::wstring& fileName);

  // True when the file is open afterwards. A file that cannot be opened is tried again at the
  // next record.
  bool open();
  void close();

  // A record that cannot be written is lost; the file is reopened for the next one.
  void append(const std::string& record) override;

 protected:
  FileAppender(std::string ansiName, std::filesystem::path path);

  // The path in the ANSI code page, where a character it cannot hold reads as '?'.
  std::string fileName_;
  // The path the file is created and opened by, whole.
  std::filesystem::path path_;
  AppendFile stream_;
};

}  // namespace comlib::log
