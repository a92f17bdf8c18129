// Base64 with the standard alphabet and padding, for binary values in JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host_tool {

std::string EncodeBase64(std::span<const std::uint8_t> bytes);
// Empty when `text` is not base64 in that form (wrong length, other characters, misplaced
// padding).
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace host_tool
