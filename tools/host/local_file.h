// Pages and resources that come from files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host_tool {

// A page, a scenario or a resource read from a file is no larger than this, far more than any
// test needs, so that a large file named by mistake stops with a message instead of being read.
inline constexpr std::size_t kMaxLocalFileBytes = 64u << 20;

// The whole file; empty, with `error` set, when it cannot be read, is no regular file (a named
// pipe is refused without waiting for a writer), or is larger than kMaxLocalFileBytes (told by
// its size before anything is read).
std::optional<std::string> ReadLocalFile(const std::string& path, std::string* error);

// The file:// URL of the path, made absolute, with the bytes a URL cannot hold as they are
// percent-encoded.
std::string FileUrl(const std::string& path);

}  // namespace host_tool
