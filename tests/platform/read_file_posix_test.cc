// The emulation's whole-file reading: a regular file is read whole, and whatever else stands in
// a file's place is refused at once, never waited on and never read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/posix/read_file.h"
#include "temporary_directory.h"

namespace {

using test_support::TemporaryDirectory;

// A read that blocks or never ends is stopped by the alarm, which fails the case instead of
// hanging the suite.
constexpr unsigned kPatienceSeconds = 10;

TEST(ReadFileBytes, ReadsARegularFileWholeAndRefusesEverythingElseAtOnce) {
  const struct {
    const char* what;
    std::function<std::filesystem::path(const TemporaryDirectory&)> place;
    int error;  // 0: read, as written
  } cases[] = {
      {"a regular file",
       [](const TemporaryDirectory& d) { return d.Write("f", std::string_view("a\0b", 3)); }, 0},
      {"a named pipe nobody writes",
       [](const TemporaryDirectory& d) {
         const std::filesystem::path fifo = d.path() / "fifo";
         mkfifo(fifo.c_str(), 0600);
         return fifo;
       },
       EINVAL},
      {"an endless device", [](const TemporaryDirectory&) { return "/dev/zero"; }, EINVAL},
      {"a link to an endless device",
       [](const TemporaryDirectory& d) {
         const std::filesystem::path link = d.path() / "link";
         std::filesystem::create_symlink("/dev/zero", link);
         return link;
       },
       EINVAL},
      {"a directory", [](const TemporaryDirectory& d) { return d.path(); }, EINVAL},
      {"nothing", [](const TemporaryDirectory& d) { return d.path() / "missing"; }, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryDirectory directory;
    const std::filesystem::path path = c.place(directory);
    const std::string expected = c.error == 0 ? std::string("a\0b", 3) : std::string();
    EXPECT_EXIT(
        {
          alarm(kPatienceSeconds);
          errno = 0;
          const std::optional<std::string> bytes = platform::ReadFileBytes(path);
          const bool right = c.error == 0 ? bytes == expected : !bytes && errno == c.error;
          std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(ReadFileBytes, ReadsFilesThatTellNoSizeToTheirEnd) {
  const std::optional<std::string> commandLine = platform::ReadFileBytes("/proc/self/cmdline");
  ASSERT_TRUE(commandLine);
  EXPECT_FALSE(commandLine->empty());
}

}  // namespace
