#include <malloc.h>

#include <mutex>

#include "platform/win32.h"

namespace {

// Windows counts its limits in 4 KiB pages.
constexpr SIZE_T kPage = 4096;
constexpr SIZE_T kDefaultMinimum = 50 * kPage;
constexpr SIZE_T kDefaultMaximum = 345 * kPage;
constexpr SIZE_T kLeastMinimum = 20 * kPage;
constexpr SIZE_T kLeastMaximum = 13 * kPage;

// The limits only have to read back as set: Linux has no per-process working-set limits.
struct WorkingSetLimits {
  std::mutex mutex;
  SIZE_T minimum = kDefaultMinimum;
  SIZE_T maximum = kDefaultMaximum;
};

WorkingSetLimits& limits() {
  static WorkingSetLimits workingSet;
  return workingSet;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL GetProcessWorkingSetSize(HANDLE process, PSIZE_T minimumWorkingSetSize,
                              PSIZE_T maximumWorkingSetSize) {
  if (process != GetCurrentProcess()) return fail(ERROR_INVALID_HANDLE);
  if (minimumWorkingSetSize == nullptr || maximumWorkingSetSize == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  WorkingSetLimits& workingSet = limits();
  std::lock_guard lock(workingSet.mutex);
  *minimumWorkingSetSize = workingSet.minimum;
  *maximumWorkingSetSize = workingSet.maximum;
  return TRUE;
}

BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimumWorkingSetSize,
                              SIZE_T maximumWorkingSetSize) {
  if (process != GetCurrentProcess()) return fail(ERROR_INVALID_HANDLE);
  if (minimumWorkingSetSize == platform::kTrimWorkingSet &&
      maximumWorkingSetSize == platform::kTrimWorkingSet) {
    // The nearest thing to emptying the working set: hand the heap's free pages back.
    malloc_trim(0);
    return TRUE;
  }
  // A small minimum is raised to the least Windows allows; the order of the two is checked after
  // that, so the limits read back are always a valid pair.
  const SIZE_T minimum =
      minimumWorkingSetSize < kLeastMinimum ? kLeastMinimum : minimumWorkingSetSize;
  if (minimumWorkingSetSize == 0 || maximumWorkingSetSize < kLeastMaximum ||
      minimum > maximumWorkingSetSize) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  WorkingSetLimits& workingSet = limits();
  std::lock_guard lock(workingSet.mutex);
  workingSet.minimum = minimum;
  workingSet.maximum = maximumWorkingSetSize;
  return TRUE;
}
