#include <climits>

#include "platform/posix/unicode.h"
#include "platform/posix/windows_1252.h"
#include "platform/win32.h"

namespace {

constexpr UINT kWindows1252 = 1252;

bool isAnsiCodePage(UINT codePage) { return codePage == CP_ACP || codePage == kWindows1252; }

// A negative count (-1 is the documented one) means the input is NUL-terminated and the NUL is
// converted too.
template <typename Unit>
std::basic_string_view<Unit> inputOf(const Unit* text, int count) {
  if (count >= 0) return {text, static_cast<std::size_t>(count)};
  return {text, std::char_traits<Unit>::length(text) + 1};
}

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// What both directions share once the output is counted: a size query gets the size, a buffer
// that is too small gets nothing (not even a partial count).
int finish(std::size_t needed, int outputCount) {
  if (needed > static_cast<std::size_t>(INT_MAX)) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (outputCount != 0 && needed > static_cast<std::size_t>(outputCount)) {
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return static_cast<int>(needed);
}

bool invalidBuffers(const void* input, int inputCount, const void* output, int outputCount) {
  return input == nullptr || inputCount == 0 || outputCount < 0 ||
         (outputCount > 0 && output == nullptr) || (output != nullptr && output == input);
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr, int wideCharCount,
                        LPSTR multiByteStr, int multiByteCount, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  if (invalidBuffers(wideCharStr, wideCharCount, multiByteStr, multiByteCount)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  const std::wstring_view input = inputOf(wideCharStr, wideCharCount);
  const auto capacity = static_cast<std::size_t>(multiByteCount);

  std::size_t needed;
  if (codePage == CP_UTF8) {
    if (flags != 0) return fail(ERROR_INVALID_FLAGS);
    if (defaultChar != nullptr || usedDefaultChar != nullptr) {
      return fail(ERROR_INVALID_PARAMETER);
    }
    needed = platform::EncodeUtf8(input, multiByteStr, capacity);
  } else if (isAnsiCodePage(codePage)) {
    if ((flags & ~WC_NO_BEST_FIT_CHARS) != 0) return fail(ERROR_INVALID_FLAGS);
    bool used = false;
    needed =
        platform::EncodeWindows1252(input, (flags & WC_NO_BEST_FIT_CHARS) == 0,
                                    defaultChar ? *defaultChar : '?', used, multiByteStr, capacity);
    if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
  } else {
    return fail(ERROR_INVALID_PARAMETER);
  }
  return finish(needed, multiByteCount);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int multiByteCount,
                        LPWSTR wideCharStr, int wideCharCount) {
  if (invalidBuffers(multiByteStr, multiByteCount, wideCharStr, wideCharCount)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (flags != 0) return fail(ERROR_INVALID_FLAGS);
  const std::string_view input = inputOf(multiByteStr, multiByteCount);
  const auto capacity = static_cast<std::size_t>(wideCharCount);

  std::size_t needed;
  if (codePage == CP_UTF8) {
    needed = platform::DecodeUtf8(input, wideCharStr, capacity);
  } else if (isAnsiCodePage(codePage)) {
    needed = platform::DecodeWindows1252(input, wideCharStr, capacity);
  } else {
    return fail(ERROR_INVALID_PARAMETER);
  }
  return finish(needed, wideCharCount);
}

namespace platform {

std::string WideToUtf8(std::wstring_view wide) {
  std::string utf8(EncodeUtf8(wide, nullptr, 0), '\0');
  EncodeUtf8(wide, utf8.data(), utf8.size());
  return utf8;
}

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring wide(DecodeUtf8(utf8, nullptr, 0), L'\0');
  DecodeUtf8(utf8, wide.data(), wide.size());
  return wide;
}

}  // namespace platform
