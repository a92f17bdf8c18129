/*
 * Runs the host as a separate process joined by two pipes, one feeding its standard input and one
 * carrying its standard output back. The constructor spawns it, Send writes one JSON command per
 * line, and both waiting methods pull output through ReadSome, which cuts it into lines and
 * appends the parsed events to one growing list. Output is read only inside those waits, so
 * nothing drains the pipe between them. A failed start leaves the pid and both descriptors at -1.
 */
#include "host_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace stress {

HostCommand::HostCommand(const std::map<std::string, std::string>& environment) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the raw ends out of the host, which gets just the two copies that dup2
  // makes. Holding a write end of its own input, it would never see the end of it.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);

  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (!environment.count(text.substr(0, text.find('=')))) variables.push_back(text);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings, so the vector must be complete by now: a later push_back
  // could move them.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // The waits of the host are far longer than any test here runs, so that only a kill ends it.
  std::vector<std::string> args = {TESSALY_HOST_PATH, "--child", TESSALY_CHILD_PATH, "--script",
                                    "-", "--timeout", "120000"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, TESSALY_HOST_PATH, &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  // With out[1] still open here, reading would never reach an end of file once the host is gone.
  close(in[0]);
  close(out[1]);
  if (error != 0) {
    close(in[1]);
    close(out[0]);
    return;
  }
  pid_ = pid;
  input_ = in[1];
  output_ = out[0];
}

HostCommand::~HostCommand() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  // A set exit_ means the process is already reaped, and its pid may belong to another one by now.
  if (pid_ > 0 && !exit_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool HostCommand::Send(const nlohmann::json& command) {
  const std::string line = command.dump() + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t count = write(input_, line.data() + written, line.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

bool HostCommand::ReadSome(std::chrono::milliseconds timeout) {
  // True means that bytes came, not that an event is complete: half a line waits in pending_ for
  // the rest.
  pollfd source{output_, POLLIN, 0};
  const int ready = poll(&source, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  char buffer[65536];
  const ssize_t count = read(output_, buffer, sizeof buffer);
  if (count <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(count));
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    events_.push_back(nlohmann::json::parse(pending_.substr(0, end), nullptr, false));
    pending_.erase(0, end + 1);
  }
  return true;
}

std::optional<nlohmann::json> HostCommand::WaitForEvent(
    const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each call starts again at the first event ever read, so one that an earlier wait returned can
  // match again.
  std::size_t checked = 0;
  while (true) {
    for (; checked < events_.size(); ++checked) {
      if (match(events_[checked])) return events_[checked];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return std::nullopt;
  }
}

std::optional<int> HostCommand::WaitForExit(std::chrono::milliseconds timeout) {
  if (exit_) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // What the host printed before it ended is part of its report.
    ReadSome(std::chrono::milliseconds(0));
    int status = 0;
    const pid_t reaped = waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
      while (ReadSome(std::chrono::milliseconds(0))) {
      }
      // A host ended by SIGKILL, signal 9, gives 137.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace stress
