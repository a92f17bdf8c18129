#include "startup/config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "file_contents.h"
#include "log/logger.h"
#include "renderer/url_filter.h"
#include "temporary_log_directory.h"
#include "wide_name.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::TemporaryLogDirectory;
using test_support::WriteWholeFile;

// The directory as the system's code sees a module directory: UTF-16, ending in the separator.
std::wstring ModuleDirectory(const TemporaryLogDirectory& directory) {
  return test_support::WideName(directory.path()) + platform::kPathSeparator;
}

std::string ConfigWithFilter(const std::string& filter) {
  return "[UrlFilter]\nBeforeNavigation=" + filter + "\n";
}

TEST(ReadUrlFilter, ReadsValuesOfEveryLengthWhole) {
  TemporaryLogDirectory dir;
  // 4095 and 8191 fill the first and second buffer exactly, which reads like a cut value.
  for (std::size_t length : {0u, 1u, 4094u, 4095u, 4096u, 8191u, 100'000u}) {
    const std::string filter(length, 'u');
    dir.Write("config.ini", ConfigWithFilter(filter));
    EXPECT_EQ(ReadUrlFilter(ModuleDirectory(dir) + L"config.ini"),
              std::wstring(filter.begin(), filter.end()))
        << "length " << length;
  }
}

#ifndef _WIN32
// Bytes this process has read from files so far.
std::int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::int64_t value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return -1;
}

// The filter grows its buffer until the value fits, asking again each time; a long value must
// not cost a read of the whole file per try. The emulation trusts what it read of a file only
// once the file is older than the coarsest file time stamps, two seconds.
TEST(ReadUrlFilter, ALongValueCostsOneReadOfTheFile) {
  TemporaryLogDirectory dir;
  const std::string filter(1'000'000, 'u');
  const fs::path config = dir.Write("config.ini", ConfigWithFilter(filter));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  const std::int64_t before = BytesRead();
  const std::wstring read = ReadUrlFilter(ModuleDirectory(dir) + L"config.ini");
  const std::int64_t bytesRead = BytesRead() - before;
  EXPECT_EQ(read, std::wstring(filter.begin(), filter.end()));
  const auto fileSize = static_cast<std::int64_t>(fs::file_size(config));
  RecordProperty("file_bytes", static_cast<int>(fileSize));
  RecordProperty("bytes_read", static_cast<int>(bytesRead));
  EXPECT_LT(bytesRead, 2 * fileSize);
}
#endif

TEST(ReadUrlFilter, MissingFileSectionOrKeyGivesAnEmptyFilter) {
  TemporaryLogDirectory dir;
  const std::wstring configPath = ModuleDirectory(dir) + L"config.ini";
  EXPECT_EQ(ReadUrlFilter(configPath), L"");
  dir.Write("config.ini", "[Log]\nLevel=1\n");
  EXPECT_EQ(ReadUrlFilter(configPath), L"");
  dir.Write("config.ini", "[BeforeNavigation]\nUrlFilter=http://a/\n[UrlFilter]\nOther=x\n");
  EXPECT_EQ(ReadUrlFilter(configPath), L"");
}

class InitLogAndConfigTest : public ::testing::Test {
 protected:
  // A value left from elsewhere shows whether start-up assigned the filter.
  void SetUp() override { g_urlFilter = L"stale"; }

  fs::path LogDirectory() const { return dir_.path() / "log" / "tessaly"; }
  fs::path LogFile() const { return LogDirectory() / "tessaly.log"; }

  TemporaryLogDirectory dir_;
};

TEST_F(InitLogAndConfigTest, WithoutConfigCreatesTheLogDirectoryAndNothingElse) {
  InitLogAndConfigIn(ModuleDirectory(dir_));
  EXPECT_TRUE(fs::is_directory(LogDirectory()));
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_EQ(g_urlFilter, L"");
}

TEST_F(InitLogAndConfigTest, LevelOneLogsInfoRecordsToTheLogFileAndTheFilterIsRead) {
  dir_.Write("config.ini", "[Log]\nLevel=1\n[UrlFilter]\nBeforeNavigation=http://host/a;mailto:\n");
  InitLogAndConfigIn(ModuleDirectory(dir_));
  EXPECT_EQ(g_urlFilter, L"http://host/a;mailto:");
  ASSERT_TRUE(fs::exists(LogFile()));

  comlib::log::Logger::getLogger("")->debug("hidden {}", 0)->info("shown {}", 1);
  const std::string logged = ReadWholeFile(LogFile());
  EXPECT_NE(logged.find("INFO - shown 1"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("hidden"), std::string::npos) << logged;
}

TEST_F(InitLogAndConfigTest, LevelFourInTheFileLeavesLoggingOff) {
  dir_.Write("config.ini", "[Log]\nLevel=4\n");
  InitLogAndConfigIn(ModuleDirectory(dir_));
  EXPECT_TRUE(fs::is_directory(LogDirectory()));
  EXPECT_FALSE(fs::exists(LogFile()));
}

std::set<fs::path> Entries(const fs::path& directory) {
  std::set<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename());
  }
  return names;
}

// The ANSI code page holds the first two names and not the others; two of those have the same
// length, so a path written through the code page would give both the same log.
TEST_F(InitLogAndConfigTest, LogLandsInTheInstallationWhateverItsFolderIsCalled) {
  const fs::path folders[] = {u8"plain", u8"caf\u00e9", u8"\u4e2d\u6587", u8"\u65e5\u672c",
                              u8"smile \U0001F600"};
  std::set<fs::path> expected;
  for (const fs::path& folder : folders) {
    const std::u8string name = folder.u8string();
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const fs::path installation = dir_.path() / folder;
    fs::create_directory(installation);
    WriteWholeFile(installation / "config.ini", "[Log]\nLevel=1\n");
    InitLogAndConfigIn(test_support::WideName(installation) + platform::kPathSeparator);
    comlib::log::Logger::getLogger("")->info("started");

    const fs::path logFile = installation / "log" / "tessaly" / "tessaly.log";
    ASSERT_TRUE(fs::exists(logFile));
    EXPECT_NE(ReadWholeFile(logFile).find("INFO - started"), std::string::npos);
    expected.insert(folder);
    EXPECT_EQ(Entries(dir_.path()), expected);
  }
}

constexpr char kConfigWithLoggingAndFilter[] =
    "[Log]\nLevel=0\n[UrlFilter]\nBeforeNavigation=http://intercepted/\n";

// The navigation policy must survive an installation where no log can be written.
TEST_F(InitLogAndConfigTest, LogPathThatIsAFileStillReadsTheFilter) {
  dir_.Write("config.ini", kConfigWithLoggingAndFilter);
  dir_.Write("log", "not a directory");
  InitLogAndConfigIn(ModuleDirectory(dir_));
  EXPECT_FALSE(fs::is_directory(dir_.path() / "log"));
  EXPECT_EQ(g_urlFilter, L"http://intercepted/");
}

// Windows has no read-only directories of this kind: its read-only attribute on a directory
// does not keep files from being created in it.
#ifndef _WIN32
TEST_F(InitLogAndConfigTest, ReadOnlyModuleDirectoryStillReadsTheFilter) {
  dir_.Write("config.ini", kConfigWithLoggingAndFilter);
  fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // Root writes through any permission, so the start-up runs as an unprivileged user there.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
        InitLogAndConfigIn(ModuleDirectory(dir_));
        std::_Exit(g_urlFilter == L"http://intercepted/" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(dir_.path() / "log"));
}
#endif

}  // namespace
