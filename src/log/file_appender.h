// Appends records as CR LF lines to one file, opened on demand.
#pragma once

#include <string>

#include "log/append_file.h"
#include "log/appender.h"

namespace comlib::log {

class FileAppender : public Appender {
 public:
  // `fileName` is in the ANSI code page. Opens the file at once, creating its directory; an
  // exception leaves when the directory cannot be created.
  explicit FileAppender(const std::string& fileName);

  // True when the file is open afterwards. A file that cannot be opened is tried again at the
  // next record.
  bool open();
  void close();

  // A record that cannot be written is lost; the file is reopened for the next one.
  void append(const std::string& record) override;

 protected:
  std::string fileName_;
  AppendFile stream_;
};

}  // namespace comlib::log
