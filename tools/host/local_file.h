// Pages and resources that come from files.
#pragma once

#include <optional>
#include <string>

namespace host_tool {

// The whole file; empty, with `error` set, when it cannot be read.
std::optional<std::string> ReadLocalFile(const std::string& path, std::string* error);

// The file:// URL of the path, made absolute, with the bytes a URL cannot hold as they are
// percent-encoded.
std::string FileUrl(const std::string& path);

}  // namespace host_tool
