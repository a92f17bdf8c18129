// The files of a folder, served to the renderer by their file:// URLs, so that a page's frames
// and links to the files beside it load.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host_tool {

struct ServedFile {
  std::string url;
  std::string content;
};

// So that naming a large folder by mistake (a home directory) stops with a message instead of
// reading it all.
inline constexpr std::size_t kMaxServedFiles = 1000;
inline constexpr std::size_t kMaxServedBytes = 64u << 20;

// Every regular file below `folder`, its sub-folders included; names starting with '.' and
// links to folders are left out, and so are files that cannot be read (a page could not load
// them either) and whatever is no regular file (a named pipe, a device). Empty, with `error`
// set, when the folder cannot be read or holds more than the limits allow: told by the files'
// sizes before they are read, and by what reading finds should a file grow meanwhile.
std::optional<std::vector<ServedFile>> ServedFiles(const std::string& folder, std::string* error);

// The folders that the lines of one scenario serve, each read once and shared by every line
// that loads a page from it.
class ServedFolders {
 public:
  using Files = std::shared_ptr<const std::vector<ServedFile>>;

  // As ServedFiles, read on the folder's first use; empty, with `error` set, as ServedFiles.
  Files Get(const std::string& folder, std::string* error);

 private:
  std::map<std::string, Files> read_;
};

}  // namespace host_tool
