// The files of a folder, served to the renderer by their file:// URLs, so that a page's frames
// and links to the files beside it load.
#pragma once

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
// links to folders are left out. Empty, with `error` set, when the folder cannot be read or
// holds more than the limits allow.
std::optional<std::vector<ServedFile>> ServedFiles(const std::string& folder, std::string* error);

}  // namespace host_tool
