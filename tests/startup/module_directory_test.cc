/*
 * Checks GetModuleDirectory against the running program's path as the system reports it, through
 * GetModuleFileNameW on Windows and /proc/self/exe elsewhere.
 */
#include "startup/module_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32.h"

namespace {

TEST(GetModuleDirectory, IsTheRunningProgramsDirectoryEndingInTheSeparator) {
  const std::wstring directory = GetModuleDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), platform::kPathSeparator);
#ifdef _WIN32
  wchar_t modulePath[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, modulePath, MAX_PATH), 0u);
  EXPECT_EQ(directory, std::filesystem::path(modulePath).parent_path().wstring() + L"\\");
#else
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  // parent_path drops the trailing separator, so it is added back: /a/b/prog gives /a/b and then
  // /a/b/.
  EXPECT_EQ(platform::WideToUtf8(directory), program.parent_path().string() + "/");
#endif
}

}  // namespace
