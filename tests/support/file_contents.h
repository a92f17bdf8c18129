// A file's whole content, read or written in one call, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// Empty when the file cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
// Replaces the file's content; throws when it cannot be written.
void WriteWholeFile(const std::filesystem::path& path, std::string_view content);

}  // namespace test_support
