// The profile-file calls on a file made from the input, with the section, key, default and
// buffer size taken from the input too. Whatever the file holds, the calls stay inside the
// buffer, terminate what they write, and give what the file's parsed text says; the parsed text
// itself holds no line breaks and nothing untrimmed.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/profile_text.h"
#include "platform/posix/windows_1252.h"
#include "platform/win32.h"
#include "require.h"

namespace {

using platform::ProfileSection;

// The profile file: a file in memory with no name in any directory, rewritten for every input
// and opened by the calls under test through its /proc/self/fd path. Nothing is left behind when
// a run ends, however it ends.
int& ProfileFd() {
  static int fd = -1;
  return fd;
}

std::wstring ProfilePath() {
  return platform::Utf8ToWide("/proc/self/fd/" + std::to_string(ProfileFd()));
}

// Below a file that is no directory, so it can never exist.
constexpr const wchar_t* kMissingPath = L"/dev/null/missing.ini";

void RewriteProfile(const std::string& bytes) {
  FUZZ_REQUIRE(ftruncate(ProfileFd(), 0) == 0);
  FUZZ_REQUIRE(pwrite(ProfileFd(), bytes.data(), bytes.size(), 0) ==
               static_cast<ssize_t>(bytes.size()));
}

bool IsPlainName(std::wstring_view text) {
  return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) == text.npos &&
         platform::TrimProfileBlanks(text) == text;
}

void CheckParsed(const std::vector<ProfileSection>& sections) {
  FUZZ_REQUIRE(!sections.empty() && sections.front().name.empty());
  for (const ProfileSection& section : sections) {
    FUZZ_REQUIRE(IsPlainName(section.name));
    for (const auto& [key, value] : section.entries) {
      FUZZ_REQUIRE(IsPlainName(key) && key.find(L'=') == key.npos);
      FUZZ_REQUIRE(value.find_first_of(std::wstring_view(L"\r\n\0", 3)) == value.npos);
    }
  }
}

// Every section line, duplicates kept, each name followed by a NUL as a list call writes it.
// The first section holds the keys before any section line and has none.
std::wstring SectionList(const std::vector<ProfileSection>& sections) {
  std::wstring joined;
  for (std::size_t i = 1; i < sections.size(); ++i) {
    joined += sections[i].name;
    joined += L'\0';
  }
  return joined;
}

std::wstring KeyList(const ProfileSection& section) {
  std::wstring joined;
  for (const auto& [key, value] : section.entries) {
    joined += key;
    joined += L'\0';
  }
  return joined;
}

// The default as a call gives it: without its trailing spaces.
std::wstring_view DefaultOf(std::wstring_view text) {
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  return text;
}

// One string: whole when it fits with its NUL, otherwise cut to size - 1.
void CheckString(std::wstring_view expected, const wchar_t* buffer, DWORD size, DWORD returned) {
  FUZZ_REQUIRE(returned < size && buffer[returned] == L'\0');
  FUZZ_REQUIRE(returned == std::min<std::size_t>(expected.size(), size - 1));
  FUZZ_REQUIRE(std::wstring_view(buffer, returned) == expected.substr(0, returned));
}

// A list: whole when it leaves room for its closing NUL, otherwise cut to size - 2 and ended
// with two NULs.
void CheckList(std::wstring_view expected, const wchar_t* buffer, DWORD size, DWORD returned) {
  const std::wstring_view written(buffer, returned);
  FUZZ_REQUIRE(returned < size && buffer[returned] == L'\0');
  if (expected.size() + 1 < size) {
    FUZZ_REQUIRE(written == expected);
    return;
  }
  FUZZ_REQUIRE(returned == (size < 2 ? 0 : size - 2));
  FUZZ_REQUIRE(written == expected.substr(0, returned));
  if (size >= 2) FUZZ_REQUIRE(buffer[returned + 1] == L'\0');
}

// The calls take C strings, which end at their first NUL.
std::wstring NameOf(const std::string& bytes) {
  const std::wstring text = platform::Windows1252ToWide(bytes);
  return text.substr(0, text.find(L'\0'));
}

enum class Call { kString, kKeyList, kSectionList, kInt };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ProfileFd() = memfd_create("profile.ini", MFD_CLOEXEC);
  FUZZ_REQUIRE(ProfileFd() >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto call = static_cast<Call>(input.ConsumeIntegralInRange(0, 3));
  const DWORD bufferSize = input.ConsumeIntegralInRange<DWORD>(0, 300);
  const bool fileExists = input.ConsumeIntegralInRange(0, 15) != 0;
  const INT defaultInt = input.ConsumeIntegral<INT>();
  const std::wstring section = NameOf(input.ConsumeRandomLengthString(40));
  const std::wstring key = NameOf(input.ConsumeRandomLengthString(40));
  const std::wstring defaultValue = NameOf(input.ConsumeRandomLengthString(40));
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  if (fileExists) RewriteProfile(bytes);
  const std::wstring file = fileExists ? ProfilePath() : kMissingPath;

  const std::vector<ProfileSection> sections =
      fileExists ? platform::ParseProfile(platform::DecodeProfileBytes(bytes))
                 : std::vector<ProfileSection>{};
  if (fileExists) CheckParsed(sections);
  const ProfileSection* found = platform::FindProfileSection(sections, section);
  const std::wstring* value = found ? platform::FindProfileValue(*found, key) : nullptr;

  if (call == Call::kInt) {
    const UINT expected = value == nullptr || value->empty() ? static_cast<UINT>(defaultInt)
                                                             : platform::ParseProfileInt(*value);
    FUZZ_REQUIRE(GetPrivateProfileIntW(section.c_str(), key.c_str(), defaultInt, file.c_str()) ==
                 expected);
    return 0;
  }

  // Exactly the size asked for, so that a write past it is caught.
  const std::unique_ptr<wchar_t[]> buffer(new wchar_t[bufferSize]);
  const DWORD returned =
      GetPrivateProfileStringW(call == Call::kSectionList ? nullptr : section.c_str(),
                               call == Call::kString ? key.c_str() : nullptr, defaultValue.c_str(),
                               buffer.get(), bufferSize, file.c_str());
  if (bufferSize == 0) {
    FUZZ_REQUIRE(returned == 0);
    return 0;
  }

  switch (call) {
    case Call::kString:
      CheckString(value ? std::wstring_view(*value) : DefaultOf(defaultValue), buffer.get(),
                  bufferSize, returned);
      break;
    case Call::kKeyList:
      if (found) {
        CheckList(KeyList(*found), buffer.get(), bufferSize, returned);
      } else {
        CheckString(DefaultOf(defaultValue), buffer.get(), bufferSize, returned);
      }
      break;
    case Call::kSectionList:
      CheckList(SectionList(sections), buffer.get(), bufferSize, returned);
      break;
    case Call::kInt: break;
  }
  return 0;
}
