// What only the emulation's profile reader has to guard against: a file in the profile's place
// that is no regular file, or one far larger than any profile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win32.h"
#include "temporary_directory.h"
#include "wide_name.h"

namespace {

using test_support::TemporaryDirectory;
using test_support::WideName;

// A reader that blocks or reads without end is stopped by the alarm, which fails the case
// instead of hanging the suite.
constexpr unsigned kPatienceSeconds = 10;

struct NotAFileCase {
  const char* what;
  // Puts something in place of the profile and says where.
  std::function<std::filesystem::path(const TemporaryDirectory&)> place;
};

TEST(GetPrivateProfileStringW, AProfileThatIsNoRegularFileReadsAsMissing) {
  const NotAFileCase cases[] = {
      {"a named pipe nobody writes",
       [](const TemporaryDirectory& directory) {
         const std::filesystem::path fifo = directory.path() / "config.ini";
         mkfifo(fifo.c_str(), 0600);
         return fifo;
       }},
      {"an endless device", [](const TemporaryDirectory&) { return "/dev/zero"; }},
      {"a link to an endless device",
       [](const TemporaryDirectory& directory) {
         const std::filesystem::path link = directory.path() / "config.ini";
         std::filesystem::create_symlink("/dev/zero", link);
         return link;
       }},
      {"a directory",
       [](const TemporaryDirectory& directory) {
         const std::filesystem::path subdirectory = directory.path() / "config.ini";
         std::filesystem::create_directory(subdirectory);
         return subdirectory;
       }},
  };
  for (const NotAFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    const std::wstring fileName = WideName(c.place(directory));
    EXPECT_EXIT(
        {
          alarm(kPatienceSeconds);
          wchar_t buffer[16];
          SetLastError(12345);
          const DWORD copied =
              GetPrivateProfileStringW(L"s", L"k", L"dflt", buffer, 16, fileName.c_str());
          const bool missing = copied == 4 && std::wstring(buffer) == L"dflt" &&
                               GetLastError() == ERROR_FILE_NOT_FOUND;
          const bool intDefault = GetPrivateProfileIntW(L"s", L"k", 7, fileName.c_str()) == 7;
          std::_Exit(missing && intDefault ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// Sparse, so the file costs no disk: one key at the start, then nothing but NULs.
TEST(GetPrivateProfileStringW, AProfileLargerThanAnyProfileReadsAsMissing) {
  constexpr off_t kLargerThanAnyProfile = off_t{256} << 20;
  TemporaryDirectory directory;
  const std::filesystem::path file = directory.Write("config.ini", "[s]\nk=v\n");
  ASSERT_EQ(truncate(file.c_str(), kLargerThanAnyProfile), 0);
  const std::wstring fileName = WideName(file);
  EXPECT_EXIT(
      {
        alarm(kPatienceSeconds);
        wchar_t buffer[16];
        const DWORD copied =
            GetPrivateProfileStringW(L"s", L"k", L"dflt", buffer, 16, fileName.c_str());
        const bool missing = copied == 4 && std::wstring(buffer) == L"dflt" &&
                             GetLastError() == ERROR_FILE_TOO_LARGE;
        std::_Exit(missing ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
