// What the Windows log file and its line lock share: the handle behind a C runtime descriptor,
// and the bytes whose locks serialise the processes that write the file.
#pragma once

#include <io.h>

#include <cstdint>

#include "platform/win32.h"

namespace comlib::log {

// Locks are taken on bytes far beyond any log file's end: Windows' locks keep other handles
// from writing the locked bytes, and no writer ever gets there. One byte serialises roll-overs,
// the other single lines.
inline constexpr DWORD kLockOffsetHigh = 0x7FFF0000;
inline constexpr DWORD kRollOverByte = 0;
inline constexpr DWORD kLineByte = 1;

inline OVERLAPPED lockRange(DWORD byte) {
  OVERLAPPED range{};
  range.Offset = byte;
  range.OffsetHigh = kLockOffsetHigh;
  return range;
}

inline HANDLE handleOf(int descriptor) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace comlib::log
