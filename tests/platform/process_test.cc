#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32.h"

namespace {

std::wstring executablePath() {
  return platform::Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").native());
}

TEST(GetModuleFileNameW, GivesTheExecutableAndCutsItAsWindowsDoes) {
  const std::wstring path = executablePath();
  const auto length = static_cast<DWORD>(path.size());
  wchar_t buffer[MAX_PATH * 4];
  ASSERT_LT(length + 1, MAX_PATH * 4);

  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4), length);
  EXPECT_EQ(std::wstring(buffer), path);
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, length + 1), length);
  EXPECT_EQ(std::wstring(buffer), path);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, length), length);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::wstring(buffer), path.substr(0, length - 1));

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 1), 1u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[0], L'\0');
}

TEST(GetModuleHandleW, KnowsTheProgramAndLoadedLibrariesOnly) {
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
  EXPECT_NE(GetModuleHandleW(L"libtessaly_platform.so"), nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleHandleW(L"libno-such-library.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(SetEnvironmentVariableW, SetsUtf8AndUnsetsWithNull) {
  EXPECT_TRUE(SetEnvironmentVariableW(L"TESSALY_PLATFORM_TEST", L"C:\\App\\caf\u00E9.exe"));
  ASSERT_NE(std::getenv("TESSALY_PLATFORM_TEST"), nullptr);
  EXPECT_STREQ(std::getenv("TESSALY_PLATFORM_TEST"), "C:\\App\\caf\xC3\xA9.exe");
  EXPECT_TRUE(SetEnvironmentVariableW(L"TESSALY_PLATFORM_TEST", nullptr));
  EXPECT_EQ(std::getenv("TESSALY_PLATFORM_TEST"), nullptr);

  EXPECT_FALSE(SetEnvironmentVariableW(L"A=B", L"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetEnvironmentVariableW(L"", L"x"));
}

TEST(SetErrorMode, ReturnsThePreviousMode) {
  const UINT original = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(SetErrorMode(original), SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(SetErrorMode(original), original);
}

TEST(GetLastError, IsKeptPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD seenByOther = 1;
  std::thread([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_INVALID_PARAMETER);
  }).join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(GetLocalTime, GivesTheLocalClockWithMilliseconds) {
  const std::time_t before = std::time(nullptr);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::time_t after = std::time(nullptr);

  std::tm fields{};
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  fields.tm_isdst = -1;
  const std::time_t read = std::mktime(&fields);
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
  EXPECT_EQ(now.wDayOfWeek, fields.tm_wday);
  EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(GetCurrentProcess, IsThePseudoHandle) {
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)));
}

}  // namespace
