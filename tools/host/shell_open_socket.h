// What tessaly-host and its opener, tessaly-shell-open, agree on: where the socket is named,
// and a datagram of one byte ('1' when the URL was cut, else '0') followed by the URL.
#pragma once

#include <cstddef>

namespace host_tool {

inline constexpr const char* kShellOpenSocketVariable = "TESSALY_HOST_SHELL_OPEN_SOCKET";
// The longest URL a datagram carries; what is longer arrives cut there, and says so.
inline constexpr std::size_t kMaxShellOpenUrlBytes = 64 * 1024;

}  // namespace host_tool
