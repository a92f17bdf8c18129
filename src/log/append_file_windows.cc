#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "log/append_file.h"
#include "platform/win32.h"

namespace comlib::log {

namespace {

constexpr int kWritesPerExactPosition = 16;

// Every handle to a log file lets the others read, write, rename and delete it. A process that
// rolls the file over renames it while the other writers still hold it open, and Windows refuses
// that rename unless every open handle allows it.
constexpr DWORD kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Locks are taken on bytes far beyond any log file's end: Windows' locks keep other handles
// from writing the locked bytes, and no writer ever gets there. One byte serialises roll-overs,
// the other single writes.
constexpr DWORD kLockOffsetHigh = 0x7FFF0000;
constexpr DWORD kRollOverByte = 0;
constexpr DWORD kWriteByte = 1;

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

HANDLE handleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool describesFileAt(int descriptor, const std::filesystem::path& path) {
  const HANDLE current = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareEverything,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (current == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(handleOf(descriptor), current);
  CloseHandle(current);
  return same;
}

OVERLAPPED lockRange(DWORD byte) {
  OVERLAPPED range{};
  range.Offset = byte;
  range.OffsetHigh = kLockOffsetHigh;
  return range;
}

// Holds the write lock of a file's handle while it lives; a handle that cannot be locked writes
// unserialised rather than not at all.
class WriteLock {
 public:
  explicit WriteLock(HANDLE handle) : handle_(handle), range_(lockRange(kWriteByte)) {
    held_ = LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock() {
    if (held_) UnlockFileEx(handle_, 0, 1, 0, &range_);
  }

 private:
  HANDLE handle_;
  OVERLAPPED range_;
  BOOL held_;
};

}  // namespace

AppendFile::~AppendFile() { close(); }

// Append-only access (no FILE_WRITE_DATA) makes Windows put every write at the end of the file,
// the counterpart of O_APPEND. Reading is allowed only because a handle needs it to be locked.
bool AppendFile::open(const std::filesystem::path& path) {
  if (isOpen()) return true;
  descriptor_ = openDescriptor(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES |
                                         SYNCHRONIZE);
  if (!isOpen()) return false;
  position_ = 0;
  writesUntilExact_ = 1;
  return true;
}

void AppendFile::close() {
  if (!isOpen()) return;
  _close(descriptor_);
  descriptor_ = -1;
  position_ = -1;
}

// Written with WriteFile, in binary: the line already ends in CR LF, which a text-mode stream
// would turn into CR CR LF. An append-only write is not one piece everywhere (under Wine, lines
// of different processes tear), so each line is written under the file's write lock.
bool AppendFile::writeLine(std::string_view record) {
  if (!isOpen()) return false;
  line_.assign(record);
  line_.append("\r\n");
  const WriteLock lock(handleOf(descriptor_));
  const char* data = line_.data();
  std::size_t left = line_.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    if (!WriteFile(handleOf(descriptor_), data, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    data += written;
    left -= written;
  }
  if (--writesUntilExact_ <= 0 || position_ < 0) {
    exactPosition();
  } else {
    position_ += static_cast<std::int64_t>(line_.size());
  }
  return true;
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
