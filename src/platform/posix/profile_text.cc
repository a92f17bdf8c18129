#include "platform/posix/profile_text.h"

#include "platform/posix/unicode.h"
#include "platform/posix/windows_1252.h"

namespace platform {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A; }

wchar_t foldCase(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 0x20) : c; }

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

std::wstring_view unquote(std::wstring_view value) {
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == L'"' || value.front() == L'\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::wstring decodeUtf16(std::string_view bytes, bool bigEndian) {
  std::wstring text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    text.push_back(static_cast<wchar_t>(bigEndian ? (first << 8) | second : first | (second << 8)));
  }
  return text;
}

// Calls `line` for every line; CR LF, LF and CR all end one.
template <typename LineFunction>
void forEachLine(std::wstring_view text, LineFunction line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = text.size();
    line(text.substr(start, end - start));
    if (end + 1 < text.size() && text[end] == L'\r' && text[end + 1] == L'\n') ++end;
    start = end + 1;
  }
}

int digitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'z') return c - L'a' + 10;
  if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
  return 99;
}

}  // namespace

std::wstring_view TrimProfileBlanks(std::wstring_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::wstring DecodeProfileBytes(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return decodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return decodeUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToWide(bytes.substr(3));
  return Windows1252ToWide(bytes);
}

std::vector<ProfileSection> ParseProfile(std::wstring_view text) {
  std::vector<ProfileSection> sections(1);
  forEachLine(text, [&](std::wstring_view rawLine) {
    const std::wstring_view line = TrimProfileBlanks(rawLine.substr(0, rawLine.find(L'\0')));
    if (line.empty() || line.front() == L';') return;
    if (line.front() == L'[') {
      const std::size_t close = line.find(L']');
      if (close != std::wstring_view::npos) {
        sections.push_back({std::wstring(TrimProfileBlanks(line.substr(1, close - 1))), {}});
      }
      return;
    }
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos) return;
    sections.back().entries.emplace_back(TrimProfileBlanks(line.substr(0, equals)),
                                         unquote(TrimProfileBlanks(line.substr(equals + 1))));
  });
  return sections;
}

const ProfileSection* FindProfileSection(const std::vector<ProfileSection>& sections,
                                         std::wstring_view name) {
  for (const ProfileSection& section : sections) {
    if (equalsIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

const std::wstring* FindProfileValue(const ProfileSection& section, std::wstring_view key) {
  for (const auto& [name, value] : section.entries) {
    if (equalsIgnoringCase(name, key)) return &value;
  }
  return nullptr;
}

UINT ParseProfileInt(std::wstring_view value) {
  std::size_t i = 0;
  const bool negative = !value.empty() && value[0] == L'-';
  if (!value.empty() && (value[0] == L'-' || value[0] == L'+')) ++i;
  UINT base = 10;
  if (i + 1 < value.size() && value[i] == L'0') {
    const wchar_t prefix = value[i + 1];
    base = prefix == L'x' ? 16 : prefix == L'o' ? 8 : prefix == L'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  UINT number = 0;
  for (; i < value.size() && static_cast<UINT>(digitValue(value[i])) < base; ++i) {
    number = number * base + static_cast<UINT>(digitValue(value[i]));
  }
  return negative ? 0u - number : number;
}

}  // namespace platform
