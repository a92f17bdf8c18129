// tessaly-host, the command, as a test runs it: on a scenario the test writes line by line to
// its standard input, with the events it prints read back as they come.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stress {

class HostCommand {
 public:
  // `environment`: variables set for the host and so for the child it starts.
  explicit HostCommand(const std::map<std::string, std::string>& environment = {});
  // Kills the host if it still runs, and reaps it.
  ~HostCommand();
  HostCommand(const HostCommand&) = delete;
  HostCommand& operator=(const HostCommand&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // One command of the scenario.
  bool Send(const nlohmann::json& command);
  // Reads events until one satisfies `match`; empty when the time ran out or the host closed
  // its output first.
  std::optional<nlohmann::json> WaitForEvent(const std::function<bool(const nlohmann::json&)>& match,
                                             std::chrono::milliseconds timeout);
  // Waits for the host to end: its exit code, or 128 + the signal that ended it.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // Every event read so far.
  const std::vector<nlohmann::json>& events() const { return events_; }

 private:
  bool ReadSome(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<nlohmann::json> events_;
  std::optional<int> exit_;
};

}  // namespace stress
