#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/win32.h"
#include "windows_argument_split.h"

extern char** environ;

namespace {

struct QuotingCase {
  const char* what;
  std::vector<std::wstring> arguments;
  std::wstring commandLine;
  std::vector<std::wstring> readBack = {};  // when not the arguments themselves
};

TEST(CommandLine, QuotesByTheWindowsRules) {
  const QuotingCase cases[] = {
      {"nothing to quote", {L"/opt/app/child", L"--type=renderer", L"a\\b"},
       L"/opt/app/child --type=renderer a\\b"},
      {"blanks", {L"/opt/my app/child", L"a b", L"tab\there"},
       L"\"/opt/my app/child\" \"a b\" \"tab\there\""},
      {"empty arguments", {L"child", L"", L"x", L""}, L"child \"\" x \"\""},
      {"quotes", {L"child", L"say \"hi\"", L"\""}, L"child \"say \\\"hi\\\"\" \"\\\"\""},
      {"backslashes before a quote", {L"child", L"a\\\\\"b"}, L"child \"a\\\\\\\\\\\"b\""},
      {"trailing backslashes inside quotes", {L"child", L"C:\\my dir\\"},
       L"child \"C:\\my dir\\\\\""},
      {"backslashes elsewhere stay single", {L"child", L"\\\\server\\share"},
       L"child \\\\server\\share"},
      {"a program with a backslash at its end", {L"C:\\my app\\", L"x"}, L"\"C:\\my app\\\" x"},
      {"a program with a quote and no blank", {L"a\"b", L"x"}, L"a\"b x"},
      {"a program with a quote and a blank loses the quote", {L"my \"app\"", L"x"},
       L"\"my app\" x", {L"my app", L"x"}},
      {"an empty program", {L"", L"x"}, L"\"\" x"},
      {"non-ASCII", {L"child", L"caf\u00E9 \u20AC"}, L"child \"caf\u00E9 \u20AC\""},
  };
  for (const QuotingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring line = platform::JoinCommandLine(c.arguments);
    EXPECT_EQ(line, c.commandLine);
    EXPECT_EQ(SplitWindowsCommandLine(line), c.readBack.empty() ? c.arguments : c.readBack);
  }
}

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

  std::vector<std::wstring> expected;
  for (const std::string& argument : arguments) expected.push_back(platform::Utf8ToWide(argument));
  EXPECT_EQ(SplitWindowsCommandLine(platform::Utf8ToWide(printed)), expected);
}

}  // namespace
