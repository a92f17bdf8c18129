// Hand-built frame bytes, for feeding the decoder what no encoder would write.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/cef_values.h"

class WireBytes {
 public:
  WireBytes& Byte(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  WireBytes& U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
    return *this;
  }
  WireBytes& Text(const std::string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    bytes_ += text;
    return *this;
  }
  WireBytes& Raw(const std::string& raw) {
    bytes_ += raw;
    return *this;
  }
  const std::string& str() const { return bytes_; }

  // The payload framed with its length.
  std::string Framed() const { return WireBytes().U32(Size()).Raw(bytes_).str(); }

 private:
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::string bytes_;
};
