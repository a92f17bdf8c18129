// The text of a profile (INI) file, read the way Windows reads one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32.h"

namespace platform {

struct ProfileSection {
  std::wstring name;
  // Keys and values trimmed, quotes taken off; in file order, duplicates kept.
  std::vector<std::pair<std::wstring, std::wstring>> entries;
};

// A file's bytes as text: UTF-16 (either byte order) or UTF-8 after their byte-order marks,
// otherwise the ANSI code page.
std::wstring DecodeProfileBytes(std::string_view bytes);

// Sections in file order, duplicates kept. The first section has the empty name and holds the
// keys before the first section line. Comment lines (";"), lines without "=" and "[" lines
// without their "]" carry nothing; a NUL ends its line.
std::vector<ProfileSection> ParseProfile(std::wstring_view text);

// The first section or key of that name, compared without regard to the case of ASCII letters;
// null when none.
const ProfileSection* FindProfileSection(const std::vector<ProfileSection>& sections,
                                         std::wstring_view name);
const std::wstring* FindProfileValue(const ProfileSection& section, std::wstring_view key);

// The leading integer of a value: an optional sign, then decimal digits, or hexadecimal, octal
// or binary ones after "0x", "0o" or "0b", wrapping at 32 bits; 0 when the value does not start
// with one.
UINT ParseProfileInt(std::wstring_view value);

// The blanks Windows trims around names and values: ASCII white space and the old end-of-file
// mark, Ctrl-Z.
std::wstring_view TrimProfileBlanks(std::wstring_view text);

}  // namespace platform
