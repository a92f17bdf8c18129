// The browser-process side of one renderer: starts `tessaly-child --type=renderer` with its end
// of the channel and talks to it in frames.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cef_values.h"
#include "engine/wire/protocol.h"

namespace host {

struct ChildOptions {
  std::string childPath;               // the executable to start
  std::vector<std::string> extraArgs;  // added after --type=renderer and the channel switch
};

class ChildProcess {
 public:
  // Starts the child; empty (with `error` set) when it could not be started.
  static std::unique_ptr<ChildProcess> Spawn(const ChildOptions& options, std::string* error);
  // Kills the child if it still runs, and reaps it.
  ~ChildProcess();

  int pid() const { return pid_; }
  bool Send(wire::FrameKind kind, CefRefPtr<CefListValue> args);
  // The next frame from the child; empty on timeout, malformed frame, or when it closed.
  std::optional<wire::Frame> Receive(int timeoutMs);
  bool ChannelClosed() const;
  // Waits for the child to end: its exit code, or 128 + signal when a signal ended it.
  std::optional<int> Wait(int timeoutMs);
  bool SignalledExit() const { return signalled_; }
  void Kill(int signal);

 private:
  ChildProcess(int pid, int fd);
  int pid_;
  std::unique_ptr<wire::Channel> channel_;
  std::optional<int> exitCode_;
  bool signalled_ = false;
};

}  // namespace host
