#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "log/append_file.h"
#include "log/file_locks_windows.h"
#include "platform/win32.h"

namespace comlib::log {

namespace {

// Every handle to a log file lets the others read, write, rename and delete it. A process that
// rolls the file over renames it while the other writers still hold it open, and Windows refuses
// that rename unless every open handle allows it.
constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Handles are not inherited (the default security attributes), the counterpart of close-on-exec.
// They are kept as C runtime descriptors, which is what the appender stores.
int openDescriptor(const std::filesystem::path& path, DWORD access) {
  const HANDLE handle = CreateFileW(path.c_str(), access, kShareEverything, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
  if (descriptor < 0) CloseHandle(handle);
  return descriptor;
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool describesFileAt(int descriptor, const std::filesystem::path& path) {
  const HANDLE current = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareEverything, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (current == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(handleOf(descriptor), current);
  CloseHandle(current);
  return same;
}

// Written with WriteFile, in binary: the line already ends in CR LF, which a text-mode stream
// would turn into CR CR LF.
bool writeAll(HANDLE file, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

// Append-only access (no FILE_WRITE_DATA) makes Windows put every write at the end of the file,
// the counterpart of O_APPEND. Reading is allowed because a handle needs it to be locked, and so
// that a writer can look at the last byte that a killed one left.
int AppendFile::openAppendDescriptor(const std::filesystem::path& path) {
  return openDescriptor(path,
                        FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
}

void AppendFile::close() {
  if (!isOpen()) return;
  lineLock_.detach();
  _close(descriptor_);
  descriptor_ = -1;
  position_ = -1;
}

// An append-only write is not one piece everywhere (under Wine, lines of different processes
// tear); the line lock that writeLine holds around it keeps lines whole.
bool AppendFile::writeAtEnd(std::string_view bytes) {
  return writeAll(handleOf(descriptor_), bytes);
}

std::int64_t AppendFile::endCutLine() {
  const HANDLE file = handleOf(descriptor_);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return 0;
  const auto lastByte = static_cast<std::uint64_t>(size.QuadPart - 1);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(lastByte);
  at.OffsetHigh = static_cast<DWORD>(lastByte >> 32);
  char last = '\n';
  DWORD read = 0;
  if (!ReadFile(file, &last, 1, &read, &at) || read != 1 || last == '\n') return 0;
  // A line cut between its CR and its LF is whole again with the LF.
  const std::string_view end = last == '\r' ? "\n" : "\r\n";
  return writeAtEnd(end) ? static_cast<std::int64_t>(end.size()) : 0;
}

// An append-only handle has no position of its own to ask for; the file's size is where its last
// write ended, or further on when others have written since.
std::int64_t AppendFile::exactPosition() {
  if (!isOpen()) return -1;
  LARGE_INTEGER size;
  position_ = GetFileSizeEx(handleOf(descriptor_), &size) ? size.QuadPart : -1;
  writesUntilExact_ = kWritesPerExactPosition;
  return position_;
}

CurrentFileLock::CurrentFileLock(const std::filesystem::path& path) {
  for (;;) {
    descriptor_ = openDescriptor(path, GENERIC_READ);
    if (descriptor_ < 0) return;
    OVERLAPPED range = lockRange(kRollOverByte);
    // Where the file system has no locks this goes on unserialised rather than never rolling.
    LockFileEx(handleOf(descriptor_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range);
    if (describesFileAt(descriptor_, path)) return;
    // The file was renamed away while we waited for it: lock the one that replaced it.
    _close(descriptor_);
    descriptor_ = -1;
  }
}

CurrentFileLock::~CurrentFileLock() {
  if (!isHeld()) return;
  OVERLAPPED range = lockRange(kRollOverByte);
  UnlockFileEx(handleOf(descriptor_), 0, 1, 0, &range);
  _close(descriptor_);
}

bool CurrentFileLock::covers(const AppendFile& file) const {
  return isHeld() && file.isOpen() && sameFile(handleOf(descriptor_), handleOf(file.descriptor_));
}

}  // namespace comlib::log
