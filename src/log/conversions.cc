#include "log/conversions.h"

#include <climits>
#include <cstddef>
#include <memory>

#include "platform/win32.h"

namespace comlib::log {

namespace {

// One UTF-16 unit never needs more than three bytes in these code pages, so 3n bytes are
// enough and the stack buffer covers every input of up to 42 units.
constexpr std::size_t kStackBufferSize = 128;
constexpr std::size_t kBytesPerUnit = 3;

std::string wideToNarrow(UINT codePage, const std::wstring& text) {
  const std::size_t units = text.size();
  // The converter counts in int; longer text cannot be offered to it at all.
  if (units == 0 || units > (INT_MAX - 1) / kBytesPerUnit) return {};
  const int unitCount = static_cast<int>(units);

  char stackBuffer[kStackBufferSize];
  std::unique_ptr<char[]> heapBuffer;
  char* buffer = stackBuffer;
  int offered = static_cast<int>(kStackBufferSize);
  if (kBytesPerUnit * units + 1 > kStackBufferSize) {
    heapBuffer = std::make_unique<char[]>(kBytesPerUnit * units + 1);
    buffer = heapBuffer.get();
    offered = static_cast<int>(kBytesPerUnit * units);
  }

  int written =
      WideCharToMultiByte(codePage, 0, text.data(), unitCount, buffer, offered, nullptr, nullptr);
  if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    const int needed =
        WideCharToMultiByte(codePage, 0, text.data(), unitCount, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    heapBuffer = std::make_unique<char[]>(static_cast<std::size_t>(needed) + 1);
    buffer = heapBuffer.get();
    written =
        WideCharToMultiByte(codePage, 0, text.data(), unitCount, buffer, needed, nullptr, nullptr);
  }
  if (written <= 0) return {};
  buffer[written] = '\0';
  return std::string(buffer);
}

}  // namespace

std::string wideToAnsi(const std::wstring& text) { return wideToNarrow(CP_ACP, text); }

std::string wideToUtf8(const std::wstring& text) { return wideToNarrow(CP_UTF8, text); }

}  // namespace comlib::log
