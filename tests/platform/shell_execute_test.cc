#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "temporary_directory.h"

namespace {

using test_support::TemporaryDirectory;

// Long enough for a loaded machine; a passing test waits only as long as the script takes.
constexpr auto kPatience = std::chrono::seconds(10);

template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::intptr_t code(HINSTANCE result) { return reinterpret_cast<std::intptr_t>(result); }

// An opener that records its process id, its argument count, its working directory and its
// first argument, then renames the record into place so it is never read half written.
class ShellExecuteTest : public testing::Test {
 protected:
  void SetUp() override {
    record_ = directory_.path() / "record";
    const std::string partial = (directory_.path() / "record.partial").native();
    const std::filesystem::path script =
        directory_.Write("opener.sh",
                         "#!/bin/sh\n"
                         "{ printf '%s\\n' \"$$\" \"$#\" \"$(pwd)\"; printf '%s' \"$1\"; } > '" +
                             partial + "'\nmv '" + partial + "' '" + record_.native() + "'\n");
    chmod(script.c_str(), 0700);
    setenv("TESSALY_SHELL_OPEN", script.c_str(), 1);
  }
  void TearDown() override { unsetenv("TESSALY_SHELL_OPEN"); }

  struct Record {
    int pid = 0;
    int argumentCount = 0;
    std::string workingDirectory;
    std::string argument;
  };

  Record waitForRecord() {
    Record record;
    if (!eventually([&] { return std::filesystem::exists(record_); })) return record;
    std::ifstream in(record_, std::ios::binary);
    std::string pid, count;
    std::getline(in, pid);
    std::getline(in, count);
    std::getline(in, record.workingDirectory);
    record.argument.assign(std::istreambuf_iterator<char>(in), {});
    record.pid = std::stoi(pid);
    record.argumentCount = std::stoi(count);
    return record;
  }

  TemporaryDirectory directory_;
  std::filesystem::path record_;
};

TEST_F(ShellExecuteTest, OpensTheUrlAsOneArgumentWithoutAShell) {
  const std::string marker = (directory_.path() / "expanded").native();
  const std::string url = "mailto:a b@example.test?subject=\"hi\" 'there';$(touch " + marker +
                          ")`touch " + marker + "`&x=$HOME|y";
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", platform::Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOW);
  EXPECT_GT(code(result), 32);

  const Record record = waitForRecord();
  ASSERT_NE(record.pid, 0) << "the opener never ran";
  EXPECT_EQ(record.argumentCount, 1);
  EXPECT_EQ(record.argument, url);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // A zombie keeps its /proc entry until someone reaps it.
  const std::filesystem::path process = "/proc/" + std::to_string(record.pid);
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(process); }))
      << "the opener was left a zombie";
}

TEST_F(ShellExecuteTest, TheOpenerInheritsNoDescriptorBeyondTheStandardThree) {
  // As a library would leave one: inheritable, at a number the opener's shell never uses.
  const int opened = open("/dev/null", O_RDONLY);
  const int leaked = fcntl(opened, F_DUPFD, 200);
  close(opened);
  ASSERT_GE(leaked, 200);
  const std::string partial = record_.native() + ".partial";
  // One line of code per line of the text; the formatter would break after every piece of it.
  // clang-format off
  const std::filesystem::path script = directory_.Write(
      "fd-opener.sh",
      "#!/bin/sh\n"
      "{ [ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo inherited || echo closed\n"
      "  [ -e /proc/$$/fd/2 ] && echo standard; } > '" + partial + "'\n"
      "mv '" + partial + "' '" + record_.native() + "'\n");
  // clang-format on
  chmod(script.c_str(), 0700);
  setenv("TESSALY_SHELL_OPEN", script.c_str(), 1);

  EXPECT_GT(code(ShellExecuteW(nullptr, L"open", L"mailto:x@example.test", nullptr, nullptr,
                               SW_SHOW)),
            32);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record_); }));
  std::ifstream in(record_);
  const std::string seen((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(seen, "closed\nstandard\n");
  close(leaked);
}

TEST_F(ShellExecuteTest, NullVerbOpensInTheGivenDirectoryWithoutTheParameters) {
  const std::filesystem::path workingDirectory = directory_.path() / "work";
  std::filesystem::create_directory(workingDirectory);
  const HINSTANCE result =
      ShellExecuteW(nullptr, nullptr, L"mailto:x@example.test", L"--parameters",
                    platform::Utf8ToWide(workingDirectory.native()).c_str(), SW_SHOW);
  EXPECT_GT(code(result), 32);
  const Record record = waitForRecord();
  EXPECT_EQ(record.argumentCount, 1);
  EXPECT_EQ(record.argument, "mailto:x@example.test");
  EXPECT_EQ(std::filesystem::path(record.workingDirectory),
            std::filesystem::canonical(workingDirectory));
}

TEST_F(ShellExecuteTest, FailsWithTheWindowsCodes) {
  const std::wstring missingDirectory =
      platform::Utf8ToWide((directory_.path() / "no-such-directory").native());
  EXPECT_EQ(code(ShellExecuteW(nullptr, L"print", L"mailto:x@example.test", nullptr, nullptr,
                               SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(SE_ERR_NOASSOC));
  EXPECT_EQ(code(ShellExecuteW(nullptr, L"open", L"mailto:x@example.test", nullptr,
                               missingDirectory.c_str(), SW_SHOW)),
            SE_ERR_PNF);
  EXPECT_EQ(code(ShellExecuteW(nullptr, L"open", nullptr, nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);

  setenv("TESSALY_SHELL_OPEN", (directory_.path() / "no-such-opener").c_str(), 1);
  EXPECT_EQ(code(ShellExecuteW(nullptr, L"open", L"mailto:x@example.test", nullptr, nullptr,
                               SW_SHOW)),
            SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(SE_ERR_FNF));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
