/*
 * Spawns a program with its stderr on a pipe, gathers the text until end of file or the deadline,
 * then reaps the child.
 */
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

std::optional<ProcessResult> RunProcess(const std::string& program,
                                        const std::vector<std::string>& args, int timeoutMs) {
  int errorPipe[2];
  // Close-on-exec keeps the original pipe ends out of the program; the duplicate made on its
  // stderr does not carry the flag.
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, read would never see end of file.
  close(errorPipe[1]);
  if (spawned != 0) {
    close(errorPipe[0]);
    return std::nullopt;
  }

  ProcessResult result{-1, {}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd readable{errorPipe[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // stop.
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(errorPipe[0], chunk, sizeof chunk);
    if (got <= 0) break;
    result.stderrText.append(chunk, static_cast<std::size_t>(got));
  }
  close(errorPipe[0]);
  // Must precede waitpid, which would otherwise block until the program ended by itself.
  if (timedOut) kill(pid, SIGKILL);

  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut) return std::nullopt;
  // Death by a signal leaves the initial -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}
