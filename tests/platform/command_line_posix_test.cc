// The emulation's own command line: recorded by `main`, or read from the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/win32.h"

extern char** environ;

namespace {

TEST(CommandLine, GetCommandLineWGivesBackTheRecordedArguments) {
  const char* const argv[] = {"/opt/tessaly child", "--type=renderer", "caf\xC3\xA9 x", ""};
  platform::SetCommandLineFromArgv(4, argv);
  EXPECT_STREQ(GetCommandLineW(), L"\"/opt/tessaly child\" --type=renderer \"caf\u00E9 x\" \"\"");
}

// Run in a process of its own: in this one the arguments may already have been recorded.
TEST(CommandLine, WithoutRecordedArgumentsReadsTheProcessArguments) {
  const std::vector<std::string> arguments = {COMMAND_LINE_PROBE, "a b", "", "q\"x\\", "--k=v"};
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  ASSERT_EQ(spawned, 0);
  std::string printed;
  char chunk[256];
  for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) > 0;) printed.append(chunk, got);
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The probe's path is the build's; its quoting is checked with the other programs'.
  EXPECT_EQ(platform::Utf8ToWide(printed),
            platform::QuoteProgram(platform::Utf8ToWide(COMMAND_LINE_PROBE)) +
                L" \"a b\" \"\" \"q\\\"x\\\\\" --k=v");
}

}  // namespace
