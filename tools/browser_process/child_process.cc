#include "browser_process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace browser_process {
namespace {

// The descriptor the renderer finds its channel on.
constexpr int kChildChannelFd = 3;

std::string Describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Frees the file actions whichever way Spawn leaves.
struct FileActions {
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  posix_spawn_file_actions_t actions;
};

// The host's environment without the variables `unset` names, with `overrides` (NAME=VALUE) in
// place of the variables they name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides,
                                          const std::vector<std::string>& unset) {
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable(*entry);
    const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& given) {
      return nameOf(given) == nameOf(variable);
    });
    const bool removed = std::find(unset.begin(), unset.end(), nameOf(variable)) != unset.end();
    if (!replaced && !removed) variables.push_back(variable);
  }
  variables.insert(variables.end(), overrides.begin(), overrides.end());
  return variables;
}

// Pointers into `strings` for exec, ending in a null pointer.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Like a shell: a bare name is looked up on PATH, anything with a slash is a path. An error
// number, 0 when it started.
int SpawnProgram(pid_t* pid, std::vector<std::string> arguments, const FileActions& files,
                 std::vector<std::string> variables) {
  const std::vector<char*> argv = NullTerminated(arguments);
  const std::vector<char*> envp = NullTerminated(variables);
  const std::string& program = arguments.front();
  return program.find('/') == std::string::npos
             ? posix_spawnp(pid, program.c_str(), &files.actions, nullptr, argv.data(), envp.data())
             : posix_spawn(pid, program.c_str(), &files.actions, nullptr, argv.data(), envp.data());
}

// Runs `command` to its end; empty when it exited with 0, else what went wrong.
std::optional<std::string> RunPreparation(const std::vector<std::string>& command,
                                          const std::vector<std::string>& variables) {
  // A Wine prefix that a newer Wine updates first takes several seconds; one that never comes
  // back should not hold the host for good.
  constexpr auto kLimit = std::chrono::seconds(60);
  std::string shown;
  for (const std::string& word : command) shown += (shown.empty() ? "" : " ") + word;
  // What it says when it works is of no interest; what it says when it fails goes where the
  // child's own messages go.
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&files.actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  if (const int spawnError = SpawnProgram(&pid, command, files, variables)) {
    return Describe("cannot start " + shown, spawnError);
  }
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 || (reaped < 0 && errno == EINTR)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return shown + " did not end within " + std::to_string(kLimit.count()) + " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (reaped < 0) return Describe("cannot wait for " + shown, errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return shown + (WIFSIGNALED(status) ? " was ended by signal " + std::to_string(WTERMSIG(status))
                                      : " exited with " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace

bool ChildProcess::Prepare(const ChildOptions& options, std::string* error) {
  if (options.prepare.empty()) return true;
  const std::optional<std::string> failed =
      RunPreparation(options.prepare,
                     ChildEnvironment(options.environment, options.unsetVariables));
  if (failed && error) *error = "cannot prepare the renderer's start: " + *failed;
  return !failed;
}

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const ChildOptions& options, std::string* error) {
  if (!Prepare(options, error)) return nullptr;
  std::vector<std::string> variables =
      ChildEnvironment(options.environment, options.unsetVariables);
  int fds[2];
  if (!wire::MakeSocketPair(fds)) {
    if (error) *error = Describe("cannot make the channel", errno);
    return nullptr;
  }
  // Duplicating a descriptor onto itself would leave it close-on-exec, so the child's end is
  // first moved above the descriptor it must end up on.
  const int childEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, kChildChannelFd + 1);
  const int dupError = errno;
  close(fds[1]);
  if (childEnd < 0) {
    close(fds[0]);
    if (error) *error = Describe("cannot make the channel", dupError);
    return nullptr;
  }

  FileActions files;
  // The child reads nothing of ours, and its standard output would break the host's event
  // stream, so it writes that to standard error.
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files.actions, childEnd, kChildChannelFd);
  // Whatever the host itself inherited without close-on-exec (from a shell, a test harness) is
  // not the renderer's business.
  posix_spawn_file_actions_addclosefrom_np(&files.actions, kChildChannelFd + 1);

  std::vector<std::string> arguments = options.launcher;
  arguments.insert(arguments.end(), {options.childPath, "--type=renderer",
                                     std::string("--") + wire::kChannelSwitch + "=" +
                                         std::to_string(kChildChannelFd)});
  arguments.insert(arguments.end(), options.extraArgs.begin(), options.extraArgs.end());
  pid_t pid = 0;
  const int spawnError = SpawnProgram(&pid, arguments, files, std::move(variables));
  close(childEnd);
  if (spawnError != 0) {
    close(fds[0]);
    if (error) *error = Describe("cannot start " + arguments.front(), spawnError);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, fds[0]));
}

ChildProcess::ChildProcess(int pid, int fd)
    : pid_(pid), channel_(std::make_unique<wire::Channel>(fd)) {}

ChildProcess::~ChildProcess() {
  if (exitCode_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool ChildProcess::Send(wire::FrameKind kind, CefRefPtr<CefListValue> args) {
  return channel_->Send(wire::Frame{kind, std::move(args)});
}

std::optional<wire::Frame> ChildProcess::Receive(int timeoutMs) {
  return channel_->Receive(timeoutMs);
}

bool ChildProcess::ChannelClosed() const { return channel_->Closed(); }

int ChildProcess::ChannelFd() const { return channel_->fd(); }

bool ChildProcess::ReadAvailable() { return channel_->ReadAvailable(); }

std::optional<wire::Frame> ChildProcess::NextFrame() { return channel_->NextFrame(); }

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (exitCode_) return exitCode_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Short pauses first: a child that was told to quit usually ends within a millisecond or two.
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    int status = 0;
    const pid_t reaped = waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (reaped == pid_) {
      signalled_ = WIFSIGNALED(status);
      exitCode_ = signalled_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      return exitCode_;
    }
    if (reaped < 0 && errno != EINTR) return std::nullopt;
    if (reaped == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }
}

void ChildProcess::Kill(int signal) {
  if (!exitCode_) kill(pid_, signal);
}

}  // namespace browser_process
