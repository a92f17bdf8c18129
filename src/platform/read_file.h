// Whole-file reading for the emulation's own small files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The file's bytes, or nothing when it cannot be opened or read (errno then says why). The
// descriptor is close-on-exec, so a program started meanwhile by another thread never
// inherits it.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace platform
