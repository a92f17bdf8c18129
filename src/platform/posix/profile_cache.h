// Profile files parsed once for as long as they stay as they were: a caller that asks again
// with a larger buffer, as callers of the string call must to learn a long value, does not pay
// for the whole file again.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/posix/profile_text.h"
#include "platform/win32.h"

namespace platform {

struct LoadedProfile {
  // Null when there is no profile to read.
  std::shared_ptr<const std::vector<ProfileSection>> sections;
  // ERROR_SUCCESS; ERROR_FILE_NOT_FOUND for a file that is missing, cannot be read or is no
  // regular file; ERROR_FILE_TOO_LARGE for one larger than any profile.
  DWORD error;
};

LoadedProfile LoadProfile(const std::filesystem::path& path);

}  // namespace platform
