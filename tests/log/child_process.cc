/*
 * Forks, runs the work in the child and turns the child's wait status into a test result.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace logtest {

testing::AssertionResult runInChild(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == -1) return testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    work();
    // Reached whenever `work` returns, so work that fails must itself exit with another status.
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return testing::AssertionFailure() << "waitpid failed";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return testing::AssertionFailure() << "child ended with status " << status;
  }
  return testing::AssertionSuccess();
}

}  // namespace logtest
