/*
 * Starts the host with posix_spawn on pipes and gathers what it prints, so that a test can feed it
 * input and look at its events. Writing and both waits read the output pipes through ReadReady,
 * which appends to output_ and errors_; ParseLines then turns finished lines into events_. A
 * closed pipe is held as -1, which poll ignores and the methods take as finished. RunHost goes
 * through the whole order: write, close the input, wait for the exit, copy the results.
 */
#include "host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

// Bounds a host that hangs; every run in the tests ends within seconds.
constexpr auto kRunLimit = std::chrono::minutes(2);

void ClosePipe(int& pipe) {
  if (pipe >= 0) close(pipe);
  pipe = -1;
}

// Reads once from a pipe that poll found ready; closes it at its end. Whether anything came.
bool ReadReady(int& pipe, short events, std::string& text) {
  // One read per call, because the pipe blocks: poll vouches only for the first. A hang-up without
  // data also sets `events`, and the read then returns 0, which closes the pipe.
  if (pipe < 0 || events == 0) return false;
  char buffer[65536];
  const ssize_t count = read(pipe, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
  if (count < 0 && errno == EINTR) return false;
  ClosePipe(pipe);
  return false;
}

// Inherited variables that `environment` names are left out, so each of those names appears once,
// with the test's value: "PATH=/bin" is compared as "PATH".
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (!environment.count(text.substr(0, text.find('=')))) variables.push_back(text);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  return variables;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged while they
// are used. The null marks the end of the array for posix_spawn.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

HostProcess::HostProcess(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment, HostErrors errors) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // Close-on-exec keeps the parent's ends out of the host: holding the write end of its own input,
  // it would never see that input end. The duplicates made by adddup2 lose the flag and stay open.
  const bool piped = pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 &&
                     (errors == HostErrors::kInherited || pipe2(err, O_CLOEXEC) == 0);
  if (!piped) {
    for (int* pipe : {in, out, err}) {
      ClosePipe(pipe[0]);
      ClosePipe(pipe[1]);
    }
    return;
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  if (err[1] >= 0) posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);

  std::vector<std::string> variables = EnvironmentWith(environment);
  std::vector<std::string> command = {TESSALY_HOST_PATH};
  command.insert(command.end(), args.begin(), args.end());
  pid_t pid = -1;
  // The result is an error number, not -1 with errno; pid_ is set only on success, so started()
  // stays false otherwise.
  const int failed = posix_spawn(&pid, TESSALY_HOST_PATH, &files, nullptr,
                                 NullTerminated(command).data(), NullTerminated(variables).data());
  posix_spawn_file_actions_destroy(&files);
  // The host has its own copies. While the parent kept these ends open, its reads would never meet
  // the end of the output, nor its writes a broken pipe.
  ClosePipe(in[0]);
  ClosePipe(out[1]);
  ClosePipe(err[1]);
  inputPipe_ = in[1];
  outputPipe_ = out[0];
  errorsPipe_ = err[0];
  if (failed != 0) {
    CloseInput();
    ClosePipe(outputPipe_);
    ClosePipe(errorsPipe_);
    return;
  }
  pid_ = pid;
  // So that a write never blocks while the host waits for its output to be read.
  fcntl(inputPipe_, F_SETFL, fcntl(inputPipe_, F_GETFL) | O_NONBLOCK);
}

HostProcess::~HostProcess() {
  CloseInput();
  ClosePipe(outputPipe_);
  ClosePipe(errorsPipe_);
  // Once exit_ is set, the process has been reaped and its pid may belong to another one, so it
  // must not be signalled.
  if (pid_ > 0 && !exit_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool HostProcess::Write(std::string_view text) {
  if (inputPipe_ < 0) return false;
  // A host that no longer reads would raise SIGPIPE, which ends the test program; the write
  // fails instead.
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  bool written = true;
  while (!text.empty()) {
    pollfd pipes[] = {{inputPipe_, POLLOUT, 0}, {outputPipe_, POLLIN, 0}, {errorsPipe_, POLLIN, 0}};
    if (poll(pipes, 3, -1) < 0) {
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    // Emptied on every round, since a host stuck on a full output pipe would stop reading its
    // input and both sides would wait forever.
    ReadReady(outputPipe_, pipes[1].revents, output_);
    ReadReady(errorsPipe_, pipes[2].revents, errors_);
    if (pipes[0].revents == 0) continue;
    const ssize_t count = write(inputPipe_, text.data(), text.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      if (errno == EPIPE) {
        // The failed write left a SIGPIPE pending in this thread. It is taken here without
        // waiting, or it would strike as soon as the old mask returns.
        const timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
      }
      written = false;
      break;
    }
    // A write may take only part: of 100000 bytes with 65536 taken, 34464 go round again.
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ParseLines(false);
  return written;
}

void HostProcess::CloseInput() { ClosePipe(inputPipe_); }

bool HostProcess::ReadSome(std::chrono::milliseconds timeout) {
  if (outputPipe_ < 0 && errorsPipe_ < 0) return false;
  pollfd pipes[] = {{outputPipe_, POLLIN, 0}, {errorsPipe_, POLLIN, 0}};
  if (poll(pipes, 2, static_cast<int>(timeout.count())) <= 0) return false;
  // Both pipes are read before the results are combined; a direct || would skip the errors
  // whenever output came.
  const bool readOutput = ReadReady(outputPipe_, pipes[0].revents, output_);
  const bool readErrors = ReadReady(errorsPipe_, pipes[1].revents, errors_);
  ParseLines(false);
  return readOutput || readErrors;
}

void HostProcess::ParseLines(bool atEnd) {
  // An unfinished line waits for its rest: after `{"a":1}`, a newline and `{"b"`, parsed_ is 8 and
  // only the first event is stored.
  for (std::size_t end; (end = output_.find('\n', parsed_)) != std::string::npos;) {
    events_.push_back(HostEvent::parse(output_.substr(parsed_, end - parsed_), nullptr, false));
    parsed_ = end + 1;
  }
  if (atEnd && parsed_ < output_.size()) {
    events_.push_back(HostEvent::parse(output_.substr(parsed_), nullptr, false));
    parsed_ = output_.size();
  }
}

std::optional<HostEvent> HostProcess::WaitForEvent(
    const std::function<bool(const HostEvent&)>& match, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Starts from the first event on each call, as events are never consumed: one printed before the
  // call matches too, and the same one matches again.
  std::size_t checked = 0;
  while (true) {
    for (; checked < events_.size(); ++checked) {
      if (match(events_[checked])) return events_[checked];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || outputPipe_ < 0) return std::nullopt;
    ReadSome(left);
  }
}

std::optional<int> HostProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (exit_ || pid_ <= 0) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  constexpr auto kPollGap = std::chrono::milliseconds(5);
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // What the host printed before it ended is part of its report.
      while (ReadSome(std::chrono::milliseconds(0))) {
      }
      ParseLines(true);
      // Signal 9 gives 137. Storing the result lets later calls return it without another waitpid,
      // which would fail.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Reading while it runs keeps a host that prints much from stalling on a full pipe.
    if (outputPipe_ < 0 && errorsPipe_ < 0) {
      // With both pipes closed ReadSome returns at once, and the loop would spin.
      std::this_thread::sleep_for(kPollGap);
    } else {
      ReadSome(kPollGap);
    }
  }
}

HostRun RunHost(const std::vector<std::string>& args, std::string_view input,
                const std::map<std::string, std::string>& environment) {
  HostRun run;
  HostProcess host(args, environment, HostErrors::kCaptured);
  if (!host.started()) return run;
  host.Write(input);
  host.CloseInput();
  // On a timeout the status is -1, and the destructor kills the host as this function returns.
  run.status = host.WaitForExit(kRunLimit).value_or(-1);
  run.output = host.output();
  run.errors = host.errors();
  run.events = host.events();
  return run;
}

std::vector<HostEvent> EventsOfKind(const std::vector<HostEvent>& events, const std::string& kind) {
  std::vector<HostEvent> found;
  for (const HostEvent& event : events) {
    if (event.value("event", "") == kind) found.push_back(event);
  }
  return found;
}

}  // namespace test_support
