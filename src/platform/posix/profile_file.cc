#include <memory>
#include <vector>

#include "platform/posix/profile_cache.h"
#include "platform/posix/profile_text.h"
#include "platform/win32.h"

namespace {

using platform::ProfileSection;
using Profile = std::shared_ptr<const std::vector<ProfileSection>>;

// Windows looks for a file named without any directory in the Windows directory, which has no
// counterpart here: such a file is never found.
bool isBareName(std::wstring_view fileName) {
  return fileName.find_first_of(L"/\\:") == std::wstring_view::npos;
}

// A changed file is seen by the next call, as on Windows. The last error tells whether the file
// was there.
Profile loadProfile(LPCWSTR fileName) {
  if (fileName == nullptr || isBareName(fileName)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  platform::LoadedProfile loaded = platform::LoadProfile(platform::WidePath(fileName));
  SetLastError(loaded.error);
  return std::move(loaded.sections);
}

// One string: a value that does not fit is cut and terminated, and reports size - 1.
DWORD copyString(std::wstring_view text, LPWSTR out, DWORD size) {
  const std::size_t copied = text.size() < size ? text.size() : size - 1;
  text.copy(out, copied);
  out[copied] = L'\0';
  return static_cast<DWORD>(copied);
}

// A list of names, each ending in a NUL and the list in a second one; a list that does not fit is
// cut, ends in two NULs and reports size - 2. As with a single string, a list that fills the
// buffer exactly reads as cut.
DWORD copyList(const std::vector<std::wstring_view>& names, LPWSTR out, DWORD size) {
  std::wstring joined;
  for (std::wstring_view name : names) {
    joined += name;
    joined += L'\0';
  }
  if (joined.size() + 1 < size) {
    joined.copy(out, joined.size());
    out[joined.size()] = L'\0';
    return static_cast<DWORD>(joined.size());
  }
  if (size < 2) {
    out[0] = L'\0';
    return 0;
  }
  joined.copy(out, size - 2);
  out[size - 2] = L'\0';
  out[size - 1] = L'\0';
  return size - 2;
}

// Every section line, duplicates too; the keys before the first one have no section line.
std::vector<std::wstring_view> sectionNames(const std::vector<ProfileSection>& sections) {
  std::vector<std::wstring_view> names;
  for (std::size_t i = 1; i < sections.size(); ++i) names.push_back(sections[i].name);
  return names;
}

std::vector<std::wstring_view> keyNames(const ProfileSection& section) {
  std::vector<std::wstring_view> names;
  for (const auto& entry : section.entries) names.push_back(entry.first);
  return names;
}

// Windows strips the default's trailing spaces, so a padded default reads like a file value.
DWORD copyDefault(LPCWSTR defaultValue, LPWSTR out, DWORD size) {
  std::wstring_view fallback = defaultValue ? defaultValue : L"";
  while (!fallback.empty() && fallback.back() == L' ') fallback.remove_suffix(1);
  return copyString(fallback, out, size);
}

const std::wstring* findValue(const Profile& profile, LPCWSTR appName, LPCWSTR keyName) {
  if (!profile) return nullptr;
  const ProfileSection* section = platform::FindProfileSection(*profile, appName);
  return section ? platform::FindProfileValue(*section, keyName) : nullptr;
}

}  // namespace

// Nothing to write into is no error Windows reports: the last error stays as it was.
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName) {
  if (returnedString == nullptr || size == 0) return 0;
  const auto profile = loadProfile(fileName);
  if (appName == nullptr) {
    return copyList(profile ? sectionNames(*profile) : std::vector<std::wstring_view>{},
                    returnedString, size);
  }
  if (keyName == nullptr) {
    const ProfileSection* section =
        profile ? platform::FindProfileSection(*profile, appName) : nullptr;
    if (section == nullptr) return copyDefault(defaultValue, returnedString, size);
    return copyList(keyNames(*section), returnedString, size);
  }
  if (const std::wstring* value = findValue(profile, appName, keyName)) {
    return copyString(*value, returnedString, size);
  }
  return copyDefault(defaultValue, returnedString, size);
}

UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName) {
  const auto fallback = static_cast<UINT>(defaultValue);
  if (appName == nullptr || keyName == nullptr) return fallback;
  const auto profile = loadProfile(fileName);
  const std::wstring* value = findValue(profile, appName, keyName);
  if (value == nullptr || value->empty()) return fallback;
  return platform::ParseProfileInt(*value);
}
