/*
 * Starts the append helpers with a shared pipe as their standard input, then closes the pipe to
 * release them together and collects their exit statuses. A failed start does not stop the loop;
 * it is noticed afterwards by comparing counts.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "writer_processes.h"

extern char** environ;

namespace logtest {

testing::AssertionResult runWritersTogether(
    const std::vector<std::vector<std::string>>& argumentLists) {
  int startPipe[2];
  // The writers must not hold the write end, or their input would never close.
  if (pipe2(startPipe, O_CLOEXEC) != 0) return testing::AssertionFailure() << "pipe2 failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not carry the close-on-exec flag, so standard input survives in the writer
  // while both original ends are closed.
  posix_spawn_file_actions_adddup2(&actions, startPipe[0], STDIN_FILENO);
  std::vector<pid_t> writers;
  for (const std::vector<std::string>& arguments : argumentLists) {
    std::vector<std::string> args = {LOG_APPEND_HELPER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into args, which therefore has to live until the spawn returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, LOG_APPEND_HELPER, &actions, nullptr, argv.data(), environ) == 0) {
      writers.push_back(pid);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  close(startPipe[0]);
  close(startPipe[1]);

  testing::AssertionResult result = testing::AssertionSuccess();
  if (writers.size() != argumentLists.size()) {
    result = testing::AssertionFailure() << "only " << writers.size() << " writers started";
  }
  // Every started writer is waited for, even after a failure, so that none is left behind.
  for (pid_t writer : writers) {
    int status = 0;
    if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result = testing::AssertionFailure() << "a writer ended with status " << status;
    }
  }
  return result;
}

}  // namespace logtest
