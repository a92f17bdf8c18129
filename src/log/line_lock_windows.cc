#include <atomic>
#include <cwchar>
#include <string>

#include "log/file_locks_windows.h"
#include "log/line_lock.h"

namespace comlib::log {

// Fresh memory is zero, so the first writer to share a file, who cannot know how the last one
// before it ended, looks at the file; so does the next holder after one whose line did not end.
struct SharedLineState {
  std::uint32_t lastLineEnded;
};

namespace {

// Named after the file rather than the path: the byte-range lock is the file's, so the flag is
// too, and a writer still at a file that was rolled over finds the flag of that file.
std::wstring objectName(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return {};
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\comlib-log-1-%08lx-%08lx%08lx",
                static_cast<unsigned long>(information.dwVolumeSerialNumber),
                static_cast<unsigned long>(information.nFileIndexHigh),
                static_cast<unsigned long>(information.nFileIndexLow));
  return name;
}

std::atomic_ref<std::uint32_t> lastLineEnded(SharedLineState& shared) {
  return std::atomic_ref<std::uint32_t>(shared.lastLineEnded);
}

}  // namespace

LineLock::~LineLock() { detach(); }

void LineLock::attach(const std::filesystem::path&, int descriptor) {
  detach();
  file_ = handleOf(descriptor);
  const std::wstring name = objectName(file_);
  if (name.empty()) return;
  const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(SharedLineState), name.c_str());
  if (mapping == nullptr) return;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedLineState));
  if (view == nullptr) {
    CloseHandle(mapping);
    return;
  }
  mapping_ = mapping;
  shared_ = static_cast<SharedLineState*>(view);
}

void LineLock::detach() {
  if (shared_ != nullptr) UnmapViewOfFile(shared_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  shared_ = nullptr;
  mapping_ = nullptr;
  file_ = nullptr;
}

// A handle that cannot be locked writes unserialised rather than not at all.
LineLock::Hold::Hold(LineLock& lock) : lock_(lock) {
  if (lock.file_ == nullptr) return;
  OVERLAPPED range = lockRange(kLineByte);
  held_ = LockFileEx(lock.file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range);
  if (held_ && lock.shared_ != nullptr) {
    mayFollowACutLine_ = lastLineEnded(*lock.shared_).exchange(0) == 0;
  }
}

LineLock::Hold::~Hold() {
  if (!held_) return;
  if (lock_.shared_ != nullptr && lineEnded_) lastLineEnded(*lock_.shared_).store(1);
  OVERLAPPED range = lockRange(kLineByte);
  UnlockFileEx(lock_.file_, 0, 1, 0, &range);
}

void forgetLineLock(const std::filesystem::path&) {}

}  // namespace comlib::log
