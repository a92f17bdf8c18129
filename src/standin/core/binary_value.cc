/*
 * Copies bytes into and out of reference-counted binary values.
 */
#include <algorithm>
#include <cstring>

#include "engine/cef_values.h"

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Null data gives an empty value whatever size says, and keeps the range below valid.
  if (!bytes) size = 0;
  return new CefBinaryValue(std::vector<std::uint8_t>(bytes, bytes + size));
}

std::size_t CefBinaryValue::GetData(void* buffer, std::size_t size, std::size_t offset) const {
  if (!buffer || offset >= bytes_.size()) return 0;
  // Clipped to what is left: with 10 bytes, offset 8 and size 5 copy 2.
  const std::size_t count = std::min(size, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

CefRefPtr<CefBinaryValue> CefBinaryValue::Copy() const { return new CefBinaryValue(bytes_); }
