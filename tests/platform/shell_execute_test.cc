#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

std::size_t threadCount() {
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

std::size_t fileCount(const std::filesystem::path& directory) {
  const auto files = std::filesystem::directory_iterator(directory);
  return static_cast<std::size_t>(std::distance(begin(files), end(files)));
}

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

// Openers that each leave a file named by their process id in `started`, then wait until
// `release` exists.
class WaitingOpenerTest : public ShellExecuteTest {
 protected:
  void SetUp() override {
    ShellExecuteTest::SetUp();
    started_ = directory_.path() / "started";
    release_ = directory_.path() / "release";
    std::filesystem::create_directory(started_);
    const std::filesystem::path script =
        directory_.Write("waiting-opener.sh", "#!/bin/sh\ntouch '" + started_.native() +
                                                  "/'$$\nwhile [ -d '" + started_.native() +
                                                  "' ] && [ ! -e '" + release_.native() +
                                                  "' ]; do sleep 0.02; done\n");
    chmod(script.c_str(), 0700);
    setenv("TESSALY_SHELL_OPEN", script.c_str(), 1);
  }
  // Whatever a test left waiting ends, so no opener outlives it.
  void TearDown() override {
    Release();
    ShellExecuteTest::TearDown();
  }
  void Release() const { directory_.Write("release", ""); }

  bool openersGone() const {
    for (const auto& entry : std::filesystem::directory_iterator(started_)) {
      if (std::filesystem::exists("/proc/" + entry.path().filename().native())) return false;
    }
    return true;
  }

  std::filesystem::path started_;
  std::filesystem::path release_;
};

// A page that navigates to mail links in a loop must not start a program, and a thread, per
// navigation; the ones refused fail as a call short of resources does.
TEST_F(WaitingOpenerTest, RunsAFewOpenersAtATimeAndRefusesTheRest) {
  constexpr int kNavigations = 300;
  constexpr std::size_t kAFew = 16;
  const std::size_t threadsBefore = threadCount();
  std::size_t accepted = 0;
  std::size_t mostThreads = 0;
  for (int i = 0; i < kNavigations; ++i) {
    const std::intptr_t result =
        code(ShellExecuteW(nullptr, L"open", L"mailto:x@example.test", nullptr, nullptr, SW_SHOW));
    mostThreads = std::max(mostThreads, threadCount());
    if (result > 32) {
      ++accepted;
    } else {
      EXPECT_EQ(result, SE_ERR_OOM);
      EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  RecordProperty("openers_started", static_cast<int>(accepted));
  RecordProperty("threads_added", static_cast<int>(mostThreads - threadsBefore));
  EXPECT_GE(accepted, 1u);
  EXPECT_LE(accepted, kAFew);
  EXPECT_LE(mostThreads, threadsBefore + 1) << "one thread waits for all the openers";

  EXPECT_TRUE(eventually([&] { return fileCount(started_) == accepted; }))
      << "an accepted opener never ran";
  Release();
  // A zombie keeps its /proc entry until someone reaps it.
  EXPECT_TRUE(eventually([&] { return openersGone(); })) << "an opener was left a zombie";
  EXPECT_TRUE(eventually([&] { return threadCount() <= threadsBefore; }))
      << "the thread that waited for the openers outlived them";

  // The openers that ended gave their places back.
  EXPECT_GT(code(ShellExecuteW(nullptr, L"open", L"mailto:x@example.test", nullptr, nullptr,
                               SW_SHOW)),
            32);
  EXPECT_TRUE(eventually([&] { return fileCount(started_) == accepted + 1; }));
  EXPECT_TRUE(eventually([&] { return openersGone(); }));
}

// The process does not wait for an opener that is still running when it ends, and ends cleanly.
TEST_F(WaitingOpenerTest, AProcessEndsWhileItsOpenerRuns) {
  EXPECT_EXIT(
      {
        alarm(static_cast<unsigned>(kPatience.count()));
        const std::intptr_t result = code(
            ShellExecuteW(nullptr, L"open", L"mailto:x@example.test", nullptr, nullptr, SW_SHOW));
        if (result <= 32) std::_Exit(1);
        while (fileCount(started_) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
