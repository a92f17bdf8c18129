#include <optional>
#include <vector>

#include "platform/profile_text.h"
#include "platform/read_file.h"
#include "platform/win32.h"

namespace {

using platform::ProfileSection;

// Profile files are read afresh on every call, so a changed file is seen at once, as on Windows.
std::optional<std::vector<ProfileSection>> loadProfile(LPCWSTR fileName) {
  if (fileName == nullptr) return std::nullopt;
  const std::optional<std::string> bytes = platform::ReadFileBytes(platform::WidePath(fileName));
  if (!bytes) return std::nullopt;
  return platform::ParseProfile(platform::DecodeProfileBytes(*bytes));
}

// One string: a value that does not fit is cut and terminated, and reports size - 1.
DWORD copyString(std::wstring_view text, LPWSTR out, DWORD size) {
  const std::size_t copied = text.size() < size ? text.size() : size - 1;
  text.copy(out, copied);
  out[copied] = L'\0';
  return static_cast<DWORD>(copied);
}

// A list of names, each ending in a NUL and the list in a second one; a list that does not fit is
// cut, ends in two NULs and reports size - 2.
DWORD copyList(const std::vector<std::wstring_view>& names, LPWSTR out, DWORD size) {
  std::wstring joined;
  for (std::wstring_view name : names) {
    joined += name;
    joined += L'\0';
  }
  if (joined.size() < size) {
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

std::vector<std::wstring_view> sectionNames(const std::vector<ProfileSection>& sections) {
  std::vector<std::wstring_view> names;
  for (const ProfileSection& section : sections) {
    if (platform::FindProfileSection(sections, section.name) == &section) {
      names.push_back(section.name);
    }
  }
  return names;
}

std::vector<std::wstring_view> keyNames(const ProfileSection& section) {
  std::vector<std::wstring_view> names;
  for (const auto& [key, value] : section.entries) {
    if (platform::FindProfileValue(section, key) == &value) names.push_back(key);
  }
  return names;
}

const std::wstring* findValue(const std::optional<std::vector<ProfileSection>>& profile,
                              LPCWSTR appName, LPCWSTR keyName) {
  if (!profile) return nullptr;
  const ProfileSection* section = platform::FindProfileSection(*profile, appName);
  return section ? platform::FindProfileValue(*section, keyName) : nullptr;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName) {
  if (returnedString == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto profile = loadProfile(fileName);
  SetLastError(profile ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  if (appName == nullptr) {
    return copyList(profile ? sectionNames(*profile) : std::vector<std::wstring_view>{},
                    returnedString, size);
  }
  if (keyName == nullptr) {
    const ProfileSection* section =
        profile ? platform::FindProfileSection(*profile, appName) : nullptr;
    return copyList(section ? keyNames(*section) : std::vector<std::wstring_view>{},
                    returnedString, size);
  }
  if (const std::wstring* value = findValue(profile, appName, keyName)) {
    return copyString(*value, returnedString, size);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Windows strips the default's trailing blanks, so a padded default reads like a file value.
  std::wstring_view fallback = defaultValue ? defaultValue : L"";
  while (!fallback.empty() && (fallback.back() == L' ' || fallback.back() == L'\t')) {
    fallback.remove_suffix(1);
  }
  return copyString(fallback, returnedString, size);
}

UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue,
                           LPCWSTR fileName) {
  const auto fallback = static_cast<UINT>(defaultValue);
  if (appName == nullptr || keyName == nullptr) return fallback;
  const auto profile = loadProfile(fileName);
  const std::wstring* value = findValue(profile, appName, keyName);
  if (value == nullptr || value->empty()) return fallback;
  return platform::ParseProfileInt(*value);
}
