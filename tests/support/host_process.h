// tessaly-host, the command, as tests run it: started with the arguments they give, its
// standard input theirs to write, and what it prints read back, the events it prints as JSON.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Kept in the order printed, so that dumps compare with the output.
using HostEvent = nlohmann::ordered_json;

// Where the host's standard error goes: the test's own, or read back like its output (which
// the test must then read, or a host that writes much of it would stall).
enum class HostErrors { kInherited, kCaptured };

class HostProcess {
 public:
  // `args`: what follows the command's name; `environment`: variables set for the host and so
  // for the child it starts.
  explicit HostProcess(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& environment = {},
                       HostErrors errors = HostErrors::kInherited);
  // Kills the host if it still runs, and reaps it.
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes to the host's standard input, reading what it prints meanwhile.
  bool Write(std::string_view text);
  // One command of a scenario read from standard input (--script -).
  bool Send(const HostEvent& command) { return Write(command.dump() + "\n"); }
  // The end of its standard input.
  void CloseInput();

  // Reads events until one satisfies `match`; empty when the time ran out or the host closed
  // its output first.
  std::optional<HostEvent> WaitForEvent(const std::function<bool(const HostEvent&)>& match,
                                        std::chrono::milliseconds timeout);
  // Waits for the host to end, reading all it printed: its exit code, or 128 + the signal that
  // ended it.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

  // What it printed so far: its standard output, each line of it parsed (a line that is not
  // JSON gives a discarded value), and its standard error when captured.
  const std::string& output() const { return output_; }
  const std::vector<HostEvent>& events() const { return events_; }
  const std::string& errors() const { return errors_; }

 private:
  // Waits up to `timeout` for output, then reads what there is; false when nothing came.
  bool ReadSome(std::chrono::milliseconds timeout);
  void ParseLines(bool atEnd);

  pid_t pid_ = -1;
  int inputPipe_ = -1;
  int outputPipe_ = -1;
  int errorsPipe_ = -1;
  std::string output_;
  std::size_t parsed_ = 0;  // how much of output_ is in events_
  std::vector<HostEvent> events_;
  std::string errors_;
  std::optional<int> exit_;
};

// A run of tessaly-host from start to end.
struct HostRun {
  int status = -1;  // exit code, 128 + signal, or -1 when it did not start or end
  std::string output;
  std::string errors;
  std::vector<HostEvent> events;
};

// The events of `events` whose "event" member is `kind`, in their order.
std::vector<HostEvent> EventsOfKind(const std::vector<HostEvent>& events, const std::string& kind);

// Runs tessaly-host with these arguments and `input` on its standard input, to its end (a host
// still running after two minutes is killed); `environment` as HostProcess takes it.
HostRun RunHost(const std::vector<std::string>& args, std::string_view input = {},
                const std::map<std::string, std::string>& environment = {});

}  // namespace test_support
