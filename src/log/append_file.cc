// What both systems share; the calls of each system are in append_file_posix.cc and
// append_file_windows.cc.
#include "log/append_file.h"

namespace comlib::log {

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::filesystem::path& path) {
  if (isOpen()) return true;
  descriptor_ = openAppendDescriptor(path);
  if (!isOpen()) return false;
  lineLock_.attach(path, descriptor_);
  position_ = 0;
  // With 1, the first writeLine asks the system, since the file may already hold lines and 0 is
  // then not its end.
  writesUntilExact_ = 1;
  return true;
}

bool AppendFile::writeLine(std::string_view record) {
  if (!isOpen()) return false;
  line_.assign(record);
  line_.append("\r\n");
  std::int64_t added = 0;
  {
    LineLock::Hold hold(lineLock_);
    if (hold.mayFollowACutLine()) added = endCutLine();
    if (!writeAtEnd(line_)) {
      hold.leaveLineUnfinished();
      return false;
    }
  }
  // A failed query leaves position_ at -1, which cannot be counted on from, so the next write asks
  // again.
  if (--writesUntilExact_ <= 0 || position_ < 0) {
    exactPosition();
  } else {
    // A 10-byte record that first had to end a cut line with CR LF adds 2 + 12 = 14.
    position_ += added + static_cast<std::int64_t>(line_.size());
  }
  return true;
}

}  // namespace comlib::log
