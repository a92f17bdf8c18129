#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "wine.h"

namespace {

#ifdef _WIN32
constexpr const wchar_t* kPlatformLibrary = L"libtessaly_platform.dll";
constexpr const wchar_t* kMissingLibrary = L"no-such-library.dll";

// Windows has no second source for the path; the cases below are about how it is cut.
std::wstring executablePath() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return std::wstring(path, length);
}

// The C runtime's getenv keeps a copy of its own, which SetEnvironmentVariableW leaves alone.
std::optional<std::wstring> environmentValue(const wchar_t* name) {
  // Values used with this helper must stay below 256 characters: for a longer one the call returns
  // the size it needs, not the number of characters copied.
  wchar_t value[256];
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(name, value, 256);
  // A length of zero means either an empty value or no variable. Only the last error tells them
  // apart, and it is cleared before the call so that an older ERROR_ENVVAR_NOT_FOUND cannot make
  // an empty value look unset.
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring(value, length);
}
#else
constexpr const wchar_t* kPlatformLibrary = L"libtessaly_platform.so";
constexpr const wchar_t* kMissingLibrary = L"libno-such-library.so";

std::wstring executablePath() {
  // The kernel keeps this link pointing at the running executable, so the expected path does not
  // come from the function under test.
  return platform::Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").native());
}

std::optional<std::wstring> environmentValue(const wchar_t* name) {
  const char* value = std::getenv(platform::WideToUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return platform::Utf8ToWide(value);
}
#endif

TEST(GetModuleFileNameW, GivesTheExecutableAndCutsItAsWindowsDoes) {
  const std::wstring path = executablePath();
  const auto length = static_cast<DWORD>(path.size());
  wchar_t buffer[MAX_PATH * 4];
  // The full-size calls below are only meaningful if the path and its NUL fit the buffer.
  ASSERT_LT(length + 1, MAX_PATH * 4);

  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4), length);
  EXPECT_EQ(std::wstring(buffer), path);
  // The smallest size that holds everything: a path of 10 characters needs 11. The program's
  // explicit handle must also give the same path as null.
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, length + 1), length);
  EXPECT_EQ(std::wstring(buffer), path);

  // A cut path is still terminated, as Windows documents since Vista; Wine leaves it
  // unterminated, as Windows XP did.
  const bool terminatesCutPath = !RunningUnderWine();
  SetLastError(ERROR_SUCCESS);
  // One character too small, because the NUL has no room. For a path of 10 characters and a size
  // of 10, the result is 10, the size itself, while a terminated buffer holds only the first 9.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, length), length);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  if (terminatesCutPath) {
    EXPECT_EQ(std::wstring(buffer), path.substr(0, length - 1));
  }

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 1), 1u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  if (terminatesCutPath) {
    EXPECT_EQ(buffer[0], L'\0');
  }

  // The marker shows that a size of zero writes nothing, not even a terminator.
  buffer[0] = L'#';
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[0], L'#');
}

TEST(GetModuleHandleW, KnowsTheProgramAndLoadedLibrariesOnly) {
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
  // GetModuleHandleW finds a library but does not load it, so this needs the test program to have
  // the platform library loaded already.
  EXPECT_NE(GetModuleHandleW(kPlatformLibrary), nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleHandleW(kMissingLibrary), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(SetEnvironmentVariableW, SetsEmptiesAndUnsets) {
  const wchar_t* name = L"TESSALY_PLATFORM_TEST";
  EXPECT_TRUE(SetEnvironmentVariableW(name, L"C:\\App\\caf\u00E9.exe"));
  EXPECT_EQ(environmentValue(name), L"C:\\App\\caf\u00E9.exe");
  // An empty string and null must stay distinct: the first keeps the variable with no text, the
  // second removes it.
  EXPECT_TRUE(SetEnvironmentVariableW(name, L""));
  EXPECT_EQ(environmentValue(name), L"") << "an empty value still sets the variable";
  EXPECT_TRUE(SetEnvironmentVariableW(name, nullptr));
  EXPECT_EQ(environmentValue(name), std::nullopt);

  // The equals sign separates name and value in the environment, so it cannot be part of a name
  // here.
  EXPECT_FALSE(SetEnvironmentVariableW(L"A=B", L"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetEnvironmentVariableW(L"", L"x"));
}

TEST(SetErrorMode, ReturnsThePreviousMode) {
  const UINT original = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // Each call returns what the one before it set, so this line both checks the flags and restores
  // the original mode. The next line proves that the restoration took effect.
  EXPECT_EQ(SetErrorMode(original), SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(SetErrorMode(original), original);
}

// The C++ runtime's own calls, such as starting or joining a thread, may change the last
// error, so the threads compare theirs only while neither makes such a call.
TEST(GetLastError, IsKeptPerThread) {
  // Passes the turn between the threads: at 1 this thread has set its error, at 2 the other has
  // read its own and then overwritten it. Both spin instead of blocking, which keeps library calls
  // out of the compared stretch.
  std::atomic<int> step{0};
  DWORD seenByOther = 1;
  std::thread other([&] {
    while (step.load() != 1) {
    }
    seenByOther = GetLastError();
    SetLastError(ERROR_INVALID_PARAMETER);
    step = 2;
  });
  SetLastError(ERROR_FILE_NOT_FOUND);
  step = 1;
  while (step.load() != 2) {
  }
  const DWORD seenHere = GetLastError();
  other.join();
  EXPECT_NE(seenByOther, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(seenHere, ERROR_FILE_NOT_FOUND);
}

TEST(GetLocalTime, GivesTheLocalClockWithMilliseconds) {
  // The precise clock, as GetLocalTime reads: std::time may read a coarse one that lags it by a
  // few milliseconds, so near a second's turn the two would disagree on the second.
  const auto seconds = [] {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  };
  const std::time_t before = seconds();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::time_t after = seconds();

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
